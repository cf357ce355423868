// The web-browser control of the system directory, embedded by a minimal
// container on a private X display in the GTK presenter, against pages served
// on 127.0.0.1. Pages that must tell the test something do so by navigating
// to an address that carries the answer; the container sees it in
// BeforeNavigate2.
#include <windows.h>
#include <exdisp.h>
#include <mshtml.h>
#include <ocidl.h>
#include <shlwapi.h>

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "loopback.h"
#include "private_display.h"
#include "test_site.h"

namespace {

constexpr int kPort = 8080;
const std::string kServer = "http://127.0.0.1:8080";
constexpr int kWidth = 400, kHeight = 300;
constexpr char kTitle[] = "Browser control test";

// Links, a new window and a file of the machine, one band each, from the top.
constexpr int kBand = 40;
const char kLinksPage[] = R"html(<html><body style="margin:0">
<a href="/target.html" style="display:block;height:40px">link</a>
<a href="/blank.html" target="_blank" style="display:block;height:40px">new window</a>
<button onclick="window.open('/opened.html')" style="display:block;height:40px;width:100%">open</button>
<a href="file://%WWW%/start.html" style="display:block;height:40px">file</a>
</body></html>)html";

// A file chooser, asked for on a click; the page reports how it was answered.
const char kFilePage[] = R"html(<html><body style="margin:0">
<input type="file" id="file" style="display:block;height:40px;width:100%">
<script>
file.oncancel = () => { location.href = '/answered.html?file=cancelled'; };
file.onchange = () => { location.href = '/answered.html?file=chosen'; };
</script></body></html>)html";

const std::map<std::string, std::string> kPages = {
    {"start.html",
     R"html(<html><body style="margin:0"><div id="byid">start</div><input name="byname"></body></html>)html"},
    {"script.html", "<html><body><script>location.href = '/scripted.html';</script></body></html>"},
    {"frame.html", R"html(<html><body><iframe src="/framed.html"></iframe></body></html>)html"},
    {"dialogs.html", R"html(<html><body><script>
      alert('a'); var c = confirm('c'); var p = prompt('p');
      location.href = '/answered.html?confirm=' + c + '&prompt=' + p;</script></body></html>)html"},
    {"overflow.html", R"html(<html><body onload="location.href = '/overflow=' +
      getComputedStyle(document.documentElement).overflow"></body></html>)html"},
    {"other.html", "<html><body>other</body></html>"},
    {"payload.bin", std::string("\x7f\x00\x01\x02 not a page", 16)},
    {"print.html", "<html><body><script>window.print(); location.href = '/printed.html';</script></body></html>"},
    {"popup.html", "<html><body><script>window.open('/popup-target.html');</script></body></html>"},
    {"file.html", kFilePage},
    // busybox httpd asks for a password below /protected.
    {"httpd.conf", "/protected:user:secret\n"},
    {"protected/page.html", "<html><body>protected</body></html>"},
};

// The control's system directory, the display and the pages, for the whole
// test program.
class BrowserEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(LoopbackOnly()) << "must run in a private network namespace";
    scratch_ = std::make_unique<ScratchFolder>();
    www_ = scratch_->path() / "www";
    std::filesystem::create_directories(www_ / "sub");
    std::filesystem::create_directories(www_ / "protected");
    for (const auto& [name, text] : kPages) std::ofstream(www_ / name, std::ios::binary) << text;
    std::string links = kLinksPage;
    links.replace(links.find("%WWW%"), 5, www_.string());
    std::ofstream(www_ / "links.html") << links;
    std::ofstream(www_ / "sub" / "index.html") << "<html><body>sub</body></html>";
    setenv("QUILLOW_SYSTEM_DIR", SYSTEM_DIRECTORY, 1);
    setenv("QUILLOW_UI", "gtk", 1);
    // An ordinary user's private network namespace hands its capabilities
    // down to every program started; WebKit's sandbox refuses to run with them.
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    display_ = std::make_unique<PrivateDisplay>(scratch_->path() / "home");
    server_ = std::make_unique<WebSeed>(www_, kPort);
    CoInitialize(nullptr);
  }
  void TearDown() override {
    server_.reset();
    display_.reset();
  }

  static std::filesystem::path Home() { return scratch_->path() / "home"; }
  static std::filesystem::path Www() { return www_; }

 private:
  static inline std::unique_ptr<ScratchFolder> scratch_;
  static inline std::filesystem::path www_;
  std::unique_ptr<PrivateDisplay> display_;
  std::unique_ptr<WebSeed> server_;
};

// The visible windows of the display other than the test's own, noted by
// title while it lives. Each is answered with Escape, so that a dialog run
// inside one of the control's calls lets the test go on.
class OtherWindows {
 public:
  OtherWindows() : watch_([this] { Watch(); }) {}
  ~OtherWindows() {
    stop_ = true;
    watch_.join();
  }
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  void Watch() {
    std::set<std::string> known;
    for (int round = 0; !stop_ && round < 2400; ++round) {  // ten minutes at most
      std::istringstream ids(Output("timeout 30 xdotool search --onlyvisible --name . 2>/dev/null"));
      for (std::string id; ids >> id;) {
        std::string title = Output("timeout 30 xdotool getwindowname " + id + " 2>/dev/null");
        if (!title.empty() && title.back() == '\n') title.pop_back();
        // Besides the test's window, one titled after the program appears in
        // every run at a moment of its own, whatever the page does (after
        // print, the file chooser or the password in different runs); whose
        // it is is not known yet, so it is not counted.
        if (title == kTitle || title == "quillow") continue;
        if (known.insert(id).second) {
          std::lock_guard<std::mutex> lock(mutex_);
          seen_.push_back(title);
        }
        Output("timeout 30 xdotool windowfocus " + id + " key Escape 2>/dev/null");
      }
      usleep(250000);
    }
  }

  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> seen_;
  std::thread watch_;
};

BSTR Bstr(const std::string& text) {
  std::u16string wide(text.begin(), text.end());
  return SysAllocString(wide.c_str());
}

class BrowserControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool registered = [] {
      WNDCLASSEXA windowClass{};
      windowClass.cbSize = sizeof windowClass;
      windowClass.lpfnWndProc = DefWindowProcA;
      windowClass.lpszClassName = "BrowserTestWindow";
      return RegisterClassExA(&windowClass) != 0;
    }();
    ASSERT_TRUE(registered);
    frame_ = CreateWindowExA(0, "BrowserTestWindow", kTitle, WS_OVERLAPPED | WS_VISIBLE, 0, 0, kWidth,
                             kHeight, nullptr, nullptr, nullptr, nullptr);
    RECT client{};
    GetClientRect(frame_, &client);
    host_ = CreateWindowExA(0, "BrowserTestWindow", "", WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                            client.bottom, frame_, nullptr, nullptr, nullptr);
    site_ = std::make_unique<TestSite>(host_);
  }

  void TearDown() override {
    if (control_) Close();
    EXPECT_EQ(site_->References(), 0u) << "the control kept a reference to its container";
    EXPECT_EQ(site_->activations, 0) << "the control is still active in place";
    DestroyWindow(frame_);
  }

  // The container's embedding sequence.
  void Embed() {
    ASSERT_EQ(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                               reinterpret_cast<void**>(&control_)),
              S_OK);
    ASSERT_EQ(control_->SetClientSite(site_.get()), S_OK);
    ASSERT_EQ(control_->SetHostNames(u"MyHost", u"MyDoc"), S_OK);
    ASSERT_EQ(OleSetContainedObject(control_, TRUE), S_OK);
    RECT client{};
    GetClientRect(host_, &client);
    ASSERT_EQ(control_->DoVerb(OLEIVERB_SHOW, nullptr, site_.get(), 0, host_, &client), S_OK);
    IConnectionPointContainer* container = nullptr;
    ASSERT_EQ(control_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)),
              S_OK);
    ASSERT_EQ(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &events_), S_OK);
    container->Release();
    ASSERT_EQ(events_->Advise(static_cast<IDispatch*>(site_.get()), &cookie_), S_OK);
    ASSERT_EQ(control_->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser_)), S_OK);
  }

  void Close() {
    events_->Unadvise(cookie_);
    events_->Release();
    browser_->Release();
    control_->Close(OLECLOSE_NOSAVE);
    control_->Release();
    control_ = nullptr;
  }

  // The test's own navigation, which the container lets pass unless told
  // otherwise.
  HRESULT Navigate(const std::string& url, bool pass = true) {
    site_->passNext = pass;
    BSTR address = Bstr(url);
    VARIANT flags;
    VariantInit(&flags);
    flags.vt = VT_I4;
    flags.lVal = 0;
    const HRESULT result = browser_->Navigate(address, &flags, nullptr, nullptr, nullptr);
    SysFreeString(address);
    return result;
  }

  // Runs the thread's messages, and with them GTK's and WebKit's events,
  // until `done` holds or a minute has passed.
  bool PumpUntil(const std::function<bool()>& done) {
    SetTimer(frame_, 1, 20, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    MSG msg;
    bool finished = false;
    while (!(finished = done()) && std::chrono::steady_clock::now() < deadline &&
           GetMessageA(&msg, nullptr, 0, 0))
      DispatchMessageA(&msg);
    KillTimer(frame_, 1);
    return finished;
  }

  // A check that takes a while itself (a screenshot) runs at most four times
  // a second, so that the thread still runs the page's events in between.
  static std::function<bool()> Now(std::function<bool()> check) {
    auto last = std::make_shared<std::chrono::steady_clock::time_point>();
    return [check, last] {
      const auto now = std::chrono::steady_clock::now();
      if (now - *last < std::chrono::milliseconds(250)) return false;
      *last = now;
      return check();
    };
  }

  // The X window of the test's window, once it shows a page (white).
  std::string Window() {
    if (xWindow_.empty()) {
      PumpUntil(Now([this] {
        xWindow_ = FindXWindow(kTitle);
        return !xWindow_.empty() && Pixel(xWindow_, 300, 200) == std::array<unsigned char, 3>{255, 255, 255};
      }));
    }
    return xWindow_;
  }

  bool Sees(const std::string& event) {
    return PumpUntil([&] { return site_->Saw(event); });
  }

  void Load(const std::string& page) {
    ASSERT_EQ(Navigate(kServer + "/" + page), S_OK);
    ASSERT_TRUE(Sees("DocumentComplete " + kServer + "/" + page)) << Events();
  }

  std::string Events() const {
    std::string all;
    for (const std::string& event : site_->events) all += event + "\n";
    return all;
  }

  IHTMLDocument2* Document() {
    IDispatch* shown = nullptr;
    browser_->get_Document(&shown);
    IHTMLDocument2* document = nullptr;
    if (shown != nullptr) {
      shown->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&document));
      shown->Release();
    }
    return document;
  }

  HWND frame_ = nullptr;
  HWND host_ = nullptr;
  std::unique_ptr<TestSite> site_;
  IOleObject* control_ = nullptr;
  IWebBrowser2* browser_ = nullptr;
  IConnectionPoint* events_ = nullptr;
  DWORD cookie_ = 0;
  std::string xWindow_;
};

TEST_F(BrowserControlTest, LibraryReportsItsVersionAndServesOnlyTheControl) {
  HMODULE library = LoadLibraryA("shdocvw.dll");
  ASSERT_NE(library, nullptr);
  auto getVersion = reinterpret_cast<DLLGETVERSIONPROC>(
      reinterpret_cast<void (*)()>(GetProcAddress(library, "DllGetVersion")));
  ASSERT_NE(getVersion, nullptr);
  DLLVERSIONINFO info{};
  info.cbSize = sizeof info;
  EXPECT_EQ(getVersion(&info), S_OK);
  EXPECT_GE(info.dwMajorVersion, 5u);
  info.cbSize = 12;
  EXPECT_EQ(getVersion(&info), E_INVALIDARG);

  using GetClassObject = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
  auto getClassObject = reinterpret_cast<GetClassObject>(
      reinterpret_cast<void (*)()>(GetProcAddress(library, "DllGetClassObject")));
  ASSERT_NE(getClassObject, nullptr);
  void* factory = reinterpret_cast<void*>(1);
  EXPECT_EQ(getClassObject(IID_IUnknown, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory, nullptr);
  FreeLibrary(library);
}

// Where WebKit's sandbox cannot start, WebKit would end the program at its
// first page: the library reports no version instead (compact layout).
TEST_F(BrowserControlTest, LibraryReportsNoVersionWhereTheSandboxCannotStart) {
  EXPECT_EQ(Output("timeout 60 " VERSION_CASE), "version 6\n");
  EXPECT_EQ(Output("timeout 60 env PATH=/nonexistent " VERSION_CASE), "no version\nWebKit loaded\n");
}

TEST_F(BrowserControlTest, AnswersForItsInterfacesOnly) {
  Embed();
  const struct {
    const char* name;
    const IID* iid;
    HRESULT result;
  } cases[] = {
      {"IUnknown", &IID_IUnknown, S_OK},
      {"IOleObject", &IID_IOleObject, S_OK},
      {"IOleWindow", &IID_IOleWindow, S_OK},
      {"IOleInPlaceObject", &IID_IOleInPlaceObject, S_OK},
      {"IConnectionPointContainer", &IID_IConnectionPointContainer, S_OK},
      {"IDispatch", &IID_IDispatch, S_OK},
      {"IWebBrowser2", &IID_IWebBrowser2, S_OK},
      {"IOleClientSite", &IID_IOleClientSite, E_NOINTERFACE},
      {"IHTMLDocument2", &IID_IHTMLDocument2, E_NOINTERFACE},
  };
  for (const auto& c : cases) {
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(control_->QueryInterface(*c.iid, &object), c.result) << c.name;
    if (c.result == S_OK)
      static_cast<IUnknown*>(object)->Release();
    else
      EXPECT_EQ(object, nullptr) << c.name;
  }
  IConnectionPointContainer* container = nullptr;
  control_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
  IConnectionPoint* point = reinterpret_cast<IConnectionPoint*>(1);
  EXPECT_TRUE(FAILED(container->FindConnectionPoint(IID_IDispatch, &point)));
  EXPECT_EQ(point, nullptr);
  container->Release();
}

// WebKit decides on a navigation only after it has begun; the container still
// hears of its own before Navigate returns, and of nothing more for it, not
// even for a redirect.
TEST_F(BrowserControlTest, OwnNavigationIsOfferedInsideNavigateAndOnlyThere) {
  Embed();
  EXPECT_EQ(site_->activations, 1);
  ASSERT_EQ(Navigate(kServer + "/sub"), S_OK);
  EXPECT_EQ(site_->events, std::vector<std::string>{"BeforeNavigate2 " + kServer + "/sub"});
  ASSERT_TRUE(Sees("DocumentComplete " + kServer + "/sub/")) << Events();
  EXPECT_EQ(site_->events.size(), 2u) << Events();
}

TEST_F(BrowserControlTest, CancelledNavigationLoadsNothing) {
  Embed();
  EXPECT_EQ(Navigate(kServer + "/start.html", false), S_OK);
  EXPECT_EQ(site_->events, std::vector<std::string>{"BeforeNavigate2 " + kServer + "/start.html"});
  EXPECT_EQ(Document(), nullptr);
  Load("other.html");
  EXPECT_FALSE(site_->Saw("DocumentComplete " + kServer + "/start.html")) << Events();
}

// Scripts, frames and a window a script opens unasked ask first; what the
// container cancels does not happen, what it lets pass does.
TEST_F(BrowserControlTest, NavigationsOfThePageAskFirst) {
  Embed();
  const struct {
    const char* page;
    const char* asked;
  } cases[] = {
      {"script.html", "/scripted.html"}, {"frame.html", "/framed.html"}, {"popup.html", "/popup-target.html"}};
  for (const auto& c : cases) {
    site_->cancelOthers = true;
    Load(c.page);
    ASSERT_TRUE(Sees("BeforeNavigate2 " + kServer + c.asked)) << Events();
    Load("other.html");
    EXPECT_FALSE(site_->Saw("DocumentComplete " + kServer + c.asked)) << Events();
  }
  site_->cancelOthers = false;
  Load("script.html");
  EXPECT_TRUE(Sees("DocumentComplete " + kServer + "/scripted.html")) << Events();
}

// Clicks: a link, target=_blank and window.open ask first and, let pass, open
// in this view; a link to a file of the machine is not followed at all.
TEST_F(BrowserControlTest, ClickedLinksAndNewWindowsAskFirstAndOpenInPlace) {
  Embed();
  const std::string window = Window();
  ASSERT_FALSE(window.empty());
  const struct {
    int band;
    const char* target;
  } cases[] = {{0, "/target.html"}, {1, "/blank.html"}, {2, "/opened.html"}};
  for (const auto& c : cases) {
    for (const bool cancel : {true, false}) {
      SCOPED_TRACE(std::string(c.target) + (cancel ? " cancelled" : " let pass"));
      site_->cancelOthers = cancel;
      Load("links.html");
      site_->events.clear();
      Click(window, 20, c.band * kBand + kBand / 2);
      ASSERT_TRUE(Sees("BeforeNavigate2 " + kServer + c.target)) << Events();
      if (!cancel) {
        EXPECT_TRUE(Sees("DocumentComplete " + kServer + c.target)) << Events();
        continue;
      }
      // Still the same page: its first link asks in turn, and nothing loaded.
      site_->events.clear();
      Click(window, 20, kBand / 2);
      ASSERT_TRUE(Sees("BeforeNavigate2 " + kServer + "/target.html")) << Events();
      EXPECT_EQ(site_->events.size(), 1u) << Events();
    }
  }
  site_->cancelOthers = true;
  Load("links.html");
  site_->events.clear();
  Click(window, 20, 3 * kBand + kBand / 2);
  Click(window, 20, kBand / 2);
  ASSERT_TRUE(Sees("BeforeNavigate2 " + kServer + "/target.html")) << Events();
  EXPECT_EQ(site_->events.size(), 1u) << "the file link was followed or offered:\n" << Events();
}

// A page that asks for what it may not have is refused without a word: no
// window opens (a print dialog or file chooser that did would hold the
// thread in it: each one is noted and answered with Escape), and no login
// form waits over the page: the server's refusal is shown.
TEST_F(BrowserControlTest, PageOpensNothingOfItsOwn) {
  Embed();
  const std::string window = Window();
  ASSERT_FALSE(window.empty());
  OtherWindows others;
  Load("print.html");
  EXPECT_TRUE(Sees("BeforeNavigate2 " + kServer + "/printed.html")) << Events();
  EXPECT_EQ(others.Seen(), std::vector<std::string>{}) << "print";
  Load("file.html");
  Click(window, 20, kBand / 2);
  EXPECT_TRUE(Sees("BeforeNavigate2 " + kServer + "/answered.html?file=cancelled")) << Events();
  EXPECT_EQ(others.Seen(), std::vector<std::string>{}) << "file chooser";
  Load("protected/page.html");
}

// A page that cannot be fetched leaves no document: WebKit's page saying why
// is not loaded in its place (which would ask the container again, and
// complete if let pass).
TEST_F(BrowserControlTest, PageThatCannotBeFetchedCompletesNothing) {
  Embed();
  Load("other.html");
  site_->cancelOthers = false;
  site_->events.clear();
  const std::string refused = "http://127.0.0.1:9/";  // nothing listens there
  ASSERT_EQ(Navigate(refused), S_OK);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  PumpUntil([&] { return site_->events.size() > 1 || std::chrono::steady_clock::now() > until; });
  EXPECT_EQ(site_->events, std::vector<std::string>{"BeforeNavigate2 " + refused});
  Load("start.html");
}

// With the container's DLCTL_SILENT, alert returns at once, confirm answers
// Cancel and prompt nothing.
TEST_F(BrowserControlTest, SilentContainerSuppressesTheDialogsOfThePage) {
  Embed();
  Load("dialogs.html");
  EXPECT_TRUE(Sees("BeforeNavigate2 " + kServer + "/answered.html?confirm=false&prompt=null")) << Events();
}

TEST_F(BrowserControlTest, RightClickOffersTheMenuToTheContainer) {
  Embed();
  Load("start.html");
  Click(Window(), 200, 200, 3);
  EXPECT_TRUE(PumpUntil([&] { return !site_->contextMenus.empty(); }));
  EXPECT_EQ(site_->contextMenus.size(), 1u);
}

TEST_F(BrowserControlTest, DocumentFindsElementsAndTakesItsColour) {
  Embed();
  EXPECT_EQ(Document(), nullptr);
  Load("start.html");
  const std::string window = Window();
  IHTMLDocument2* document = Document();
  ASSERT_NE(document, nullptr);
  IHTMLElementCollection* all = nullptr;
  ASSERT_EQ(document->get_all(&all), S_OK);
  for (const auto& [name, found] :
       std::map<std::string, bool>{{"byid", true}, {"byname", true}, {"none", false}}) {
    VARIANT key, index;
    VariantInit(&key);
    VariantInit(&index);
    key.vt = VT_BSTR;
    key.bstrVal = Bstr(name);
    IDispatch* element = nullptr;
    EXPECT_EQ(all->item(key, index, &element), S_OK) << name;
    VariantClear(&key);
    EXPECT_EQ(element != nullptr, found) << name;
    if (element == nullptr) continue;
    IHTMLElement* html = nullptr;
    EXPECT_EQ(element->QueryInterface(IID_IHTMLElement, reinterpret_cast<void**>(&html)), S_OK);
    html->Release();
    element->Release();
  }
  all->Release();

  VARIANT colour;
  VariantInit(&colour);
  colour.vt = VT_BSTR;
  colour.bstrVal = Bstr("#123456");
  EXPECT_EQ(document->put_bgColor(colour), S_OK);
  VariantClear(&colour);
  document->Release();
  const std::array<unsigned char, 3> expected{0x12, 0x34, 0x56};
  EXPECT_TRUE(PumpUntil(Now([&] { return Pixel(window, 300, 200) == expected; })));
}

// The container's options apply to the pages: without DOCHOSTUIFLAG_SCROLL_NO
// a page may scroll.
TEST_F(BrowserControlTest, PageScrollsOnlyWhenTheContainerAllows) {
  for (const auto& [flags, overflow] :
       std::map<DWORD, std::string>{{DOCHOSTUIFLAG_SCROLL_NO, "hidden"}, {0, "visible"}}) {
    site_->hostFlags = flags;
    Embed();
    Load("overflow.html");
    EXPECT_TRUE(Sees("BeforeNavigate2 " + kServer + "/overflow=" + overflow)) << Events();
    Close();
  }
}

TEST_F(BrowserControlTest, ResizingAsksTheContainer) {
  Embed();
  EXPECT_EQ(browser_->put_Width(300), S_OK);
  ASSERT_EQ(site_->positionRequests.size(), 1u);
  EXPECT_EQ(site_->positionRequests[0].right, 300);
  IOleInPlaceObject* inPlace = nullptr;
  control_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace));
  const RECT moved{0, 0, 300, 250};
  EXPECT_EQ(inPlace->SetObjectRects(&moved, &moved), S_OK);
  inPlace->Release();
  EXPECT_EQ(browser_->put_Height(200), S_OK);
  ASSERT_EQ(site_->positionRequests.size(), 2u);
  EXPECT_EQ(site_->positionRequests[1].right, 300);
  EXPECT_EQ(site_->positionRequests[1].bottom, 200);
}

// What a page offers for download is refused; the web context keeps nothing
// under the home folder (the graphics driver's shader cache is not the
// page's).
TEST_F(BrowserControlTest, DownloadsAreRefusedAndNothingIsStored) {
  Embed();
  ASSERT_EQ(Navigate(kServer + "/payload.bin"), S_OK);
  Load("other.html");
  EXPECT_FALSE(site_->Saw("DocumentComplete " + kServer + "/payload.bin")) << Events();
  const auto home = BrowserEnvironment::Home();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
    const std::string path = entry.path().string();
    EXPECT_TRUE(entry.is_directory() ||
                path.starts_with((home / "XDG_CACHE_HOME" / "mesa_shader_cache").string()))
        << path;
  }
}

// The pages the program carries open at their res: addresses, read from its
// own file and not from the network (the start page of a torrent without
// one). Another file's, a name it does not carry, and a resource that is no
// page load nothing.
TEST_F(BrowserControlTest, ShowsThePagesTheProgramCarries) {
  Embed();
  Load("other.html");
  const std::string window = Window();
  const std::string program = "res://" + std::filesystem::read_symlink("/proc/self/exe").string();
  ASSERT_EQ(Navigate(program + "/carried"), S_OK);
  ASSERT_TRUE(Sees("DocumentComplete " + program + "/carried")) << Events();
  const std::array<unsigned char, 3> carried{0x12, 0x80, 0x34};
  EXPECT_TRUE(PumpUntil(Now([&] { return Pixel(window, 300, 200) == carried; })));

  for (const std::string& refused : {program + "/absent", program + "/NOTAPAGE", std::string("res:///bin/sh/carried"),
                                     program + "/x/carried"}) {
    SCOPED_TRACE(refused);
    site_->events.clear();
    ASSERT_EQ(Navigate(refused), S_OK);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    PumpUntil([&] { return site_->events.size() > 1 || std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(site_->events, std::vector<std::string>{"BeforeNavigate2 " + refused});
  }
}

// A file of the machine opens when the container itself navigates to it.
TEST_F(BrowserControlTest, ContainerOpensAFileByItsPath) {
  Embed();
  const std::string path = (BrowserEnvironment::Www() / "start.html").string();
  ASSERT_EQ(Navigate(path), S_OK);
  EXPECT_TRUE(Sees("DocumentComplete file://" + path)) << Events();
}

TEST_F(BrowserControlTest, ClosedControlLetsGoOfTheContainer) {
  Embed();
  EXPECT_EQ(control_->DoVerb(OLEIVERB_SHOW, nullptr, site_.get(), 0, host_, nullptr), S_OK);
  EXPECT_EQ(site_->activations, 1) << "shown twice is active once";
  Load("start.html");
  IWebBrowser2* browser = browser_;
  browser->AddRef();
  Close();
  EXPECT_EQ(site_->References(), 0u);
  EXPECT_EQ(site_->activations, 0);
  EXPECT_TRUE(FAILED(Navigate(kServer + "/other.html")));
  IDispatch* document = reinterpret_cast<IDispatch*>(1);
  browser->get_Document(&document);
  EXPECT_EQ(document, nullptr);
  browser->Release();
}

}  // namespace

// The test program is a Win32 program like those the layer runs: its entry
// is WinMain, which runs the tests named on its command line.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  std::vector<std::string> words{"platform_browser_tests"};
  std::istringstream split(commandLine);
  for (std::string word; split >> word;) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  int argc = static_cast<int>(argv.size());
  ::testing::InitGoogleTest(&argc, argv.data());
  ::testing::AddGlobalTestEnvironment(new BrowserEnvironment);
  return RUN_ALL_TESTS();
}
