// The web view and its browser host against the scripted browser control:
// embedding and its failures, the host objects' answers, the navigation
// protocol and the object's lifetime.
#include <exdispid.h>
#include <mshtmdid.h>

#include <cstdlib>
#include <functional>

#include "webform_fixture.h"

namespace {

// Frees of the host object the scripted control saw last are counted and not
// carried out, so that a second destruction is seen instead of corrupting the
// heap.
int s_hostFrees = 0;

}  // namespace

namespace {

// The default operator new takes its memory from malloc.
void FreeMemory(void* memory) {
  // The null test comes first because HostIdentity is null until a client site has been handed
  // over, and a plain delete of a null pointer would then match it and be counted as a free of the
  // host.
  if (memory != nullptr && memory == scripted::HostIdentity()) {
    // The match is by address, so it relies on the host's IUnknown lying at the start of its heap
    // block. Because the block stays allocated, its address cannot be handed to another object,
    // and a second match means a second destruction.
    ++s_hostFrees;
    return;
  }
  std::free(memory);
}

}  // namespace

// Replacements for the global operator delete must stand outside a namespace, hence the unnamed
// one closing above and opening again below. Both forms are given because the compiler may pass
// the size when it knows the type; a host freed through a form left out would go uncounted.
void operator delete(void* memory) noexcept { FreeMemory(memory); }
void operator delete(void* memory, std::size_t) noexcept { FreeMemory(memory); }

namespace {

class WebView : public WebformTest {
 protected:
  void SetUp() override {
    WebformTest::SetUp();
    // Cleared after the base SetUp, whose Reset forgets the previous test's host, so the count
    // starts together with the new identity.
    s_hostFrees = 0;
  }

  static bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }

  // The window's user data is zero when the embedding failed, which is how the tests tell a web
  // view with a browser from a plain window.
  static LONG_PTR ObjectOf(HWND view) { return GetWindowLongPtrA(view, GWLP_USERDATA); }

  // The reference count the host objects share, read without changing it.
  static ULONG CountOf(IUnknown* object) {
    // Release returns the count that remains, so the pair gives the original number: with 3
    // references, AddRef makes 4 and Release returns 3.
    object->AddRef();
    return object->Release();
  }

  template <typename Interface>
  static Interface* Ask(IUnknown* object, REFIID riid) {
    // A successful query adds a reference that passes to the caller, who must release it. The cast
    // is unchecked, so riid has to name Interface or an interface derived from it; with IUnknown
    // as Interface the result still holds the address of the interface asked for.
    Interface* found = nullptr;
    EXPECT_EQ(object->QueryInterface(riid, reinterpret_cast<void**>(&found)), S_OK);
    return found;
  }
};

// Nothing is dispatched between creating the window and reading the records, so the whole
// embedding and the first navigation have to happen inside CreateWindowExA.
TEST_F(WebView, EmbedsTheBrowserInPlaceAndNavigatesToItsText) {
  HWND view = CreateWebView("http://127.0.0.1:8080/start.html");
  ASSERT_NE(view, nullptr);
  scripted::Browser* browser = Browser();
  ASSERT_NE(browser, nullptr);
  EXPECT_NE(ObjectOf(view), 0);
  // The list is compared whole, so an additional or reordered embedding call fails too. Navigate
  // is not among the recorded calls; its effect is checked through loaded further down.
  EXPECT_EQ(scripted::Calls(), (std::vector<std::string>{"SetClientSite", "SetHostNames",
                                                         "SetContainedObject", "DoVerb", "Advise"}));
  EXPECT_EQ(browser->hostApp, u"MyHost");
  EXPECT_EQ(browser->hostDoc, u"MyDoc");
  EXPECT_EQ(browser->contained, TRUE);
  EXPECT_EQ(browser->verb, OLEIVERB_SHOW);
  EXPECT_EQ(browser->verbParent, view);
  // The window is created 300 by 200 without a border or scroll bars, so its client area has the
  // same size.
  const RECT client{0, 0, 300, 200};
  EXPECT_TRUE(SameRect(browser->verbRect, client));

  // The window context: the web view is window, frame and client area.
  EXPECT_EQ(browser->siteWindow, view);
  EXPECT_EQ(browser->frameWindow, view);
  EXPECT_TRUE(SameRect(browser->contextPosition, client));
  EXPECT_TRUE(SameRect(browser->contextClip, client));
  EXPECT_EQ(browser->frameInfo.cb, sizeof(OLEINPLACEFRAMEINFO)) << "left as the control set it";
  EXPECT_EQ(browser->frameInfo.fMDIApp, FALSE);
  EXPECT_EQ(browser->frameInfo.hwndFrame, view);
  EXPECT_EQ(browser->frameInfo.haccel, nullptr);
  EXPECT_EQ(browser->frameInfo.cAccelEntries, 0u);

  EXPECT_EQ(browser->loaded, std::vector<std::u16string>{u"http://127.0.0.1:8080/start.html"});
  EXPECT_EQ(browser->navigateFlags.vt, VT_I4);
  EXPECT_EQ(browser->navigateFlags.lVal, 0);
  EXPECT_TRUE(browser->navigateExtrasNull);

  // Creation's WM_SIZE, then a later one, reach the control's window.
  EXPECT_TRUE(SameRect(browser->objectPosition, client));
  // Sending the message leaves the window itself at 300 by 200. The 120 by 80 expected next can
  // therefore come only from lParam, with the width in the low word and the height in the high
  // word.
  SendMessageA(view, WM_SIZE, 0, MAKELPARAM(120, 80));
  EXPECT_TRUE(SameRect(browser->objectPosition, RECT{0, 0, 120, 80}));
  EXPECT_TRUE(SameRect(browser->objectClip, RECT{0, 0, 120, 80}));

  // The message gives the caller a reference of its own, which the test releases after the
  // comparison.
  auto* handedOut = reinterpret_cast<IWebBrowser2*>(SendMessageA(view, WEBFM_GETBROWSER, 0, 0));
  EXPECT_EQ(handedOut, static_cast<IWebBrowser2*>(browser));
  handedOut->Release();
}

TEST_F(WebView, EmptyTextNavigatesNowhere) {
  // The null needs its cast because the elements of a braced list must share one type for the loop
  // to deduce it.
  for (LPCSTR text : {"", static_cast<LPCSTR>(nullptr)}) {
    HWND view = CreateWebView(text);
    ASSERT_NE(Browser(), nullptr);
    // Without a text the browser is still embedded; the navigation alone is left out.
    EXPECT_NE(ObjectOf(view), 0);
    EXPECT_TRUE(Browser()->loaded.empty());
    EXPECT_TRUE(Browser()->cancelled.empty());
    EXPECT_TRUE(Notifications().empty());
    DestroyWindow(view);
  }
}

TEST_F(WebView, QueryInterfaceAnswersTheSameThroughEveryIdentity) {
  HWND view = CreateWebView("");
  ASSERT_NE(Browser(), nullptr);
  // HostIdentity lends its pointer without a reference, so webf is not released at the end, unlike
  // the five pointers asked for next.
  IUnknown* webf = scripted::HostIdentity();
  ASSERT_NE(webf, nullptr);
  IUnknown* site = Ask<IUnknown>(webf, IID_IOleClientSite);
  IUnknown* inPlaceSite = Ask<IUnknown>(webf, IID_IOleInPlaceSite);
  IUnknown* frame = Ask<IUnknown>(webf, IID_IOleInPlaceFrame);
  IUnknown* dispatch = Ask<IUnknown>(webf, IID_IDispatch);
  IUnknown* handler = Ask<IUnknown>(webf, IID_IDocHostUIHandler);
  // Expected values are exact addresses, since each interface has its own place in the host.
  // IOleWindow is a base of both the in-place site and the frame; the host answers it with the
  // site, while IOleInPlaceUIWindow leads to the frame.
  const struct {
    const char* name;
    const IID& iid;
    IUnknown* expected;  // null: E_NOINTERFACE
  } table[] = {
      {"IUnknown", IID_IUnknown, webf},
      {"IOleClientSite", IID_IOleClientSite, site},
      {"IOleWindow", IID_IOleWindow, inPlaceSite},
      {"IOleInPlaceSite", IID_IOleInPlaceSite, inPlaceSite},
      {"IOleInPlaceUIWindow", IID_IOleInPlaceUIWindow, frame},
      {"IOleInPlaceFrame", IID_IOleInPlaceFrame, frame},
      {"IDispatch", IID_IDispatch, dispatch},
      {"IDocHostUIHandler", IID_IDocHostUIHandler, handler},
      {"IDocHostShowUI", IID_IDocHostShowUI, nullptr},
      {"IOleObject", IID_IOleObject, nullptr},
      {"IClassFactory", IID_IClassFactory, nullptr},
  };
  // Taken after the five queries above, so their references are included in the number that the
  // loop has to leave unchanged.
  const ULONG before = CountOf(webf);
  for (IUnknown* identity : {webf, site, inPlaceSite, frame, dispatch, handler}) {
    for (const auto& row : table) {
      SCOPED_TRACE(row.name);
      // Starting from its own address makes the pointer non-null, so a refusal that leaves it
      // untouched fails the comparison with null.
      void* found = &found;
      EXPECT_EQ(identity->QueryInterface(row.iid, &found), row.expected ? S_OK : E_NOINTERFACE);
      EXPECT_EQ(found, row.expected);
      // Eight of the eleven rows succeed for each of the six identities, so 48 references are
      // taken and given back here. One missing or surplus reference would show in the count after
      // the loop.
      if (found) static_cast<IUnknown*>(found)->Release();
    }
  }
  EXPECT_EQ(CountOf(webf), before);
  EXPECT_EQ(CountOf(site), before) << "one count for every identity";
  EXPECT_EQ(webf->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  for (IUnknown* identity : {site, inPlaceSite, frame, dispatch, handler}) identity->Release();
  // The five queries before the table took one reference each, and releasing them must lower the
  // shared count by exactly that number.
  EXPECT_EQ(CountOf(webf), before - 5);
  DestroyWindow(view);
}

// The answers the control acts on: the host claims the context menu, leaves
// keys, drops and options to the control, offers no external object, rewrites
// no URL, filters no data and has no container, menus or borders to share.
TEST_F(WebView, HostObjectsAnswerWhatTheControlActsOn) {
  HWND view = CreateWebView("");
  IUnknown* webf = scripted::HostIdentity();
  ASSERT_NE(webf, nullptr);
  auto* site = Ask<IOleClientSite>(webf, IID_IOleClientSite);
  auto* inPlaceSite = Ask<IOleInPlaceSite>(webf, IID_IOleInPlaceSite);
  auto* frame = Ask<IOleInPlaceFrame>(webf, IID_IOleInPlaceFrame);
  auto* handler = Ask<IDocHostUIHandler>(webf, IID_IDocHostUIHandler);
  auto* dispatch = Ask<IDispatch>(webf, IID_IDispatch);
  void* out = &out;  // an out pointer the answer must clear
  // Starts at a value other than the expected 0, so the check after the loop proves that
  // GetTypeInfoCount wrote it.
  UINT count = 9;
  HWND window = nullptr;
  // The calls are stored as functions so that each runs inside the loop, after out has been set
  // again. Cases marked clearsOut must null the pointer even though they return S_FALSE or an
  // error.
  const struct {
    const char* name;
    std::function<HRESULT()> call;
    HRESULT expected;
    bool clearsOut = false;
  } cases[] = {
      {"ShowContextMenu", [&] { return handler->ShowContextMenu(0, nullptr, nullptr, nullptr); }, S_OK},
      {"ShowUI", [&] { return handler->ShowUI(0, nullptr, nullptr, frame, nullptr); }, S_OK},
      {"TranslateAccelerator", [&] { return handler->TranslateAccelerator(nullptr, nullptr, 0); }, S_FALSE},
      {"GetOptionKeyPath", [&] { return handler->GetOptionKeyPath(nullptr, 0); }, S_FALSE},
      {"GetDropTarget", [&] { return handler->GetDropTarget(nullptr, nullptr); }, S_FALSE},
      {"GetExternal", [&] { return handler->GetExternal(reinterpret_cast<IDispatch**>(&out)); }, S_FALSE,
       true},
      {"TranslateUrl", [&] { return handler->TranslateUrl(0, nullptr, reinterpret_cast<LPWSTR*>(&out)); },
       S_FALSE, true},
      {"FilterDataObject",
       [&] { return handler->FilterDataObject(nullptr, reinterpret_cast<IDataObject**>(&out)); }, S_FALSE,
       true},
      {"GetContainer", [&] { return site->GetContainer(reinterpret_cast<IOleContainer**>(&out)); },
       E_NOINTERFACE, true},
      {"ShowObject", [&] { return site->ShowObject(); }, S_OK},
      {"OnShowWindow", [&] { return site->OnShowWindow(TRUE); }, E_NOTIMPL},
      {"Scroll", [&] { return inPlaceSite->Scroll(SIZE{1, 1}); }, E_NOTIMPL},
      {"OnUIDeactivate", [&] { return inPlaceSite->OnUIDeactivate(FALSE); }, S_OK},
      {"frame GetWindow", [&] { return frame->GetWindow(&window); }, S_OK},
      {"GetBorder", [&] { return frame->GetBorder(nullptr); }, E_NOTIMPL},
      {"SetActiveObject", [&] { return frame->SetActiveObject(nullptr, nullptr); }, S_OK},
      {"InsertMenus", [&] { return frame->InsertMenus(nullptr, nullptr); }, E_NOTIMPL},
      {"SetMenu", [&] { return frame->SetMenu(nullptr, nullptr, nullptr); }, S_OK},
      {"SetStatusText", [&] { return frame->SetStatusText(u"Done"); }, S_OK},
      {"frame TranslateAccelerator", [&] { return frame->TranslateAccelerator(nullptr, 0); }, E_NOTIMPL},
      {"GetTypeInfoCount", [&] { return dispatch->GetTypeInfoCount(&count); }, S_OK},
      {"GetIDsOfNames", [&] { return dispatch->GetIDsOfNames(GUID{}, nullptr, 0, 0, nullptr); }, E_FAIL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each case, because the null left by an earlier one would otherwise satisfy the
    // check of the next.
    out = &out;
    EXPECT_EQ(c.call(), c.expected);
    if (c.clearsOut) {
      EXPECT_EQ(out, nullptr);
    }
  }
  // Filled in by the "frame GetWindow" case during the loop.
  EXPECT_EQ(window, view);
  EXPECT_EQ(count, 0u);
  // The element type is spelled out because the five pointers have different types, from which the
  // list's type could not be deduced.
  for (IUnknown* identity : std::initializer_list<IUnknown*>{site, inPlaceSite, frame, handler, dispatch})
    identity->Release();
}

TEST_F(WebView, EachFailedEmbeddingLeavesAWindowWithoutBrowserOrLeak) {
  using scripted::Refusal;
  // Each row names the refusing step and the calls recorded up to it. A refused connection point
  // ends at DoVerb since looking the point up is not a recorded call, and a missing IWebBrowser2
  // is noticed only after Advise. No row lists Unadvise or Close: a failed embedding makes neither
  // call.
  const struct {
    const char* name;
    Refusal refusal;
    std::vector<std::string> calls;
  } cases[] = {
      {"no control", Refusal::Creation, {}},
      {"client site", Refusal::ClientSite, {"SetClientSite"}},
      {"host names", Refusal::HostNames, {"SetClientSite", "SetHostNames"}},
      {"containment", Refusal::Containment, {"SetClientSite", "SetHostNames", "SetContainedObject"}},
      {"verb", Refusal::Verb, {"SetClientSite", "SetHostNames", "SetContainedObject", "DoVerb"}},
      {"connection point",
       Refusal::ConnectionPoint,
       {"SetClientSite", "SetHostNames", "SetContainedObject", "DoVerb"}},
      {"no IWebBrowser2",
       Refusal::WebBrowser,
       {"SetClientSite", "SetHostNames", "SetContainedObject", "DoVerb", "Advise"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset clears the recorded calls and the host identity of the previous row and restores the
    // default script, so the refusal has to be set after it. The free count is cleared along with
    // them.
    scripted::Reset().refusal = c.refusal;
    s_hostFrees = 0;
    HWND view = CreateWebView("http://127.0.0.1:8080/start.html", WS_VISIBLE);
    ASSERT_NE(view, nullptr) << "creation never fails";
    EXPECT_EQ(ObjectOf(view), 0);
    EXPECT_EQ(scripted::Calls(), c.calls) << "the sequence stops at the first refusal";
    EXPECT_EQ(Browser(), nullptr) << "the control was let go";
    EXPECT_EQ(scripted::LiveObjects(), 0);
    // Without a control nothing ever saw the host object.
    EXPECT_EQ(s_hostFrees, c.refusal == Refusal::Creation ? 0 : 1) << "the host object is destroyed once";

    // Everything is DefWindowProcA's: the text is stored, nothing navigates.
    EXPECT_EQ(SendMessageA(view, WEBFM_READY, 0, 0), 0);
    // DefWindowProcA answers 0 to messages it does not know. A web view with a browser would
    // return an interface pointer here.
    EXPECT_EQ(SendMessageA(view, WEBFM_GETBROWSER, 0, 0), 0);
    SetWindowTextA(view, "http://127.0.0.1:8080/other.html");
    EXPECT_EQ(Data(view).text, "http://127.0.0.1:8080/other.html");
    EXPECT_TRUE(Notifications().empty());
    DestroyWindow(view);
    // Destroying the window must not destroy the host again. The block was kept by FreeMemory, so
    // a second free would raise the count to 2.
    EXPECT_EQ(s_hostFrees, c.refusal == Refusal::Creation ? 0 : 1);
  }
}

TEST_F(WebView, HostInfoForbidsScrollBarsUnlessCreatedWithAScrollStyle) {
  const struct {
    const char* name;
    DWORD style;
    DWORD flags;
  } cases[] = {
      {"none", 0, DOCHOSTUIFLAG_NO3DOUTERBORDER | DOCHOSTUIFLAG_SCROLL_NO},
      {"vertical", WS_VSCROLL, DOCHOSTUIFLAG_NO3DOUTERBORDER},
      {"horizontal", WS_HSCROLL, DOCHOSTUIFLAG_NO3DOUTERBORDER},
      {"both", WS_VSCROLL | WS_HSCROLL, DOCHOSTUIFLAG_NO3DOUTERBORDER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // WS_CLIPSIBLINGS is added as a style unrelated to scrolling: it must survive in the window's
    // style while the scroll bits are taken out. The host info is requested during DoVerb, so the
    // scroll choice has to be recorded before the embedding starts.
    HWND view = CreateWebView("", c.style | WS_CLIPSIBLINGS);
    ASSERT_NE(Browser(), nullptr);
    // The reference points into the browser, so it is read before DestroyWindow at the end of the
    // pass.
    const DOCHOSTUIINFO& info = Browser()->hostInfo;
    EXPECT_EQ(info.dwFlags, c.flags);
    EXPECT_EQ(info.cbSize, sizeof(DOCHOSTUIINFO)) << "the other members stay as the control set them";
    EXPECT_EQ(info.dwDoubleClick, 0x5u);
    EXPECT_EQ(Data(view).style, DWORD(WS_CHILD | WS_CLIPSIBLINGS)) << "the window itself has no scroll bars";
    DestroyWindow(view);
  }
}

// The ambient download control is the one property answered, whatever the
// call; the two events are the only ones handled; nothing else has an effect.
TEST_F(WebView, DispatchAnswersItsThreeIdsOnly) {
  HWND view = CreateWebView("");
  scripted::Browser* browser = Browser();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->ambientDownloadControl.vt, VT_I4);
  // The sum of the four flags used below: images 0x10, videos 0x20, background sounds 0x40 and
  // silent 0x40000000. This value was fetched by the control during the embedding; the loop asks
  // the host directly.
  EXPECT_EQ(browser->ambientDownloadControl.lVal, 0x40000070);
  auto* dispatch = Ask<IDispatch>(scripted::HostIdentity(), IID_IDispatch);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // The flags tell a method call from reading or writing a property. The host answers the same for
  // each combination tried, even for none.
  for (WORD flags : {0, 1, 2, 4, 0xFFFF}) {
    VARIANT result;
    VariantInit(&result);
    EXPECT_EQ(dispatch->Invoke(DISPID_AMBIENT_DLCONTROL, GUID{}, 0, flags, &none, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS | DLCTL_SILENT);
  }
  for (DISPID other : {DISPID(-5501), DISPID(251), DISPID(113), DISPID(0)}) {
    VARIANT result;
    VariantInit(&result);
    // An unknown id must also leave the result alone, so it is still VT_EMPTY after the call.
    EXPECT_EQ(dispatch->Invoke(other, GUID{}, 0, 1, &none, &result, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(result.vt, VT_EMPTY);
  }
  // A navigation event of another shape is refused, not read.
  VARIANT wrong[6];
  // Event arguments arrive in reverse order, with Cancel at index 0 and the URL at index 5. Six
  // empty variants therefore reach as far as the URL: they pass the count check and are refused
  // for their types, whereas two are refused for their number.
  for (VARIANT& argument : wrong) VariantInit(&argument);
  DISPPARAMS tooFew{wrong, nullptr, 2, 0};
  DISPPARAMS mistyped{wrong, nullptr, 6, 0};
  EXPECT_EQ(dispatch->Invoke(DISPID_BEFORENAVIGATE2, GUID{}, 0, 1, &tooFew, nullptr, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(dispatch->Invoke(DISPID_BEFORENAVIGATE2, GUID{}, 0, 1, &mistyped, nullptr, nullptr, nullptr),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(dispatch->Invoke(DISPID_BEFORENAVIGATE2, GUID{}, 0, 1, nullptr, nullptr, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  // A refused event must leave no trace: no notification is queued and no URL is kept as the
  // intercepted one.
  EXPECT_TRUE(Notifications().empty());
  EXPECT_EQ(SendMessageA(view, WEBFM_GETNAVURL, 0, 0), 0);
  dispatch->Release();
  DestroyWindow(view);
}

TEST_F(WebView, DocumentCompletingInsideNavigateIsReportedOnceAfterItReturns) {
  // The script has to be set before the window exists, because the first Navigate runs inside
  // CreateWindowExA.
  script->completesInsideNavigate = true;
  // The page then starts a navigation, still inside Navigate: its report,
  // posted at once, comes before the completion, posted once Navigate returned.
  script->startsInsideNavigate = u"http://127.0.0.1:8080/inside.html";
  HWND view = CreateWebView("http://127.0.0.1:8080/start.html");
  ASSERT_NE(Browser(), nullptr);
  EXPECT_TRUE(Received().empty()) << "posted, never sent";
  const Notification navigate{kId, WEBFN_NAVIGATE, view}, complete{kId, WEBFN_DOCUMENTCOMPLETE, view};
  // Notifications dispatches the queue in the order of posting, so this comparison also fixes
  // which report was posted first and that the completion inside Navigate was not reported twice.
  EXPECT_EQ(Notifications(), (std::vector<Notification>{navigate, complete}));

  // Later completions (frames, further documents) are reported one each.
  Received().clear();
  Browser()->CompleteDocument();
  Browser()->CompleteDocument();
  EXPECT_TRUE(Received().empty());
  EXPECT_EQ(Notifications(), (std::vector<Notification>{complete, complete}));

  // A document that completes after Navigate is reported by the event.
  script->completesInsideNavigate = false;
  // The browser already embedded follows changes to the script, so the next Navigate neither
  // completes a document nor starts a navigation.
  script->startsInsideNavigate.clear();
  Received().clear();
  SetWindowTextA(view, "http://127.0.0.1:8080/later.html");
  // The host's own navigation is not reported to the parent, and returning from Navigate posts a
  // completion only if one happened inside it.
  EXPECT_TRUE(Notifications().empty());
  Browser()->CompleteDocument();
  EXPECT_EQ(Notifications(), std::vector<Notification>{complete});
}

TEST_F(WebView, NavigationsThePageStartsAreCancelledAndReported) {
  HWND view = CreateWebView("http://127.0.0.1:8080/start.html");
  scripted::Browser* browser = Browser();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(SendMessageA(view, WEBFM_GETNAVURL, 0, 0), 0) << "nothing intercepted yet";
  EXPECT_EQ(SendMessageA(view, WEBFM_GETNAVPARAM, 0, reinterpret_cast<LPARAM>("a")), 0);

  // After Go's own navigation, every one the page starts is stopped.
  EXPECT_TRUE(browser->PageNavigates(u"http://127.0.0.1:8080/link.html?a=1"));
  EXPECT_TRUE(browser->PageNavigates(u"http://127.0.0.1:8080/frame.html"));
  const Notification navigate{kId, WEBFN_NAVIGATE, view};
  EXPECT_EQ(Notifications(), (std::vector<Notification>{navigate, navigate}));
  // The pointer leads to the web view's own text, which the next intercepted navigation replaces.
  // The checks therefore ask for it again instead of keeping it.
  auto navUrl = [view] { return reinterpret_cast<LPCSTR>(SendMessageA(view, WEBFM_GETNAVURL, 0, 0)); };
  EXPECT_STREQ(navUrl(), "http://127.0.0.1:8080/frame.html") << "the most recent one";
  // Parameters belong to the latest intercepted URL: link.html had a=1, but frame.html has no
  // query, so the earlier value is gone.
  EXPECT_EQ(SendMessageA(view, WEBFM_GETNAVPARAM, 0, reinterpret_cast<LPARAM>("a")), 0);

  // The parent sends it back as the text: that navigation is the program's own.
  SetWindowTextA(view, navUrl());
  EXPECT_EQ(browser->loaded, (std::vector<std::u16string>{u"http://127.0.0.1:8080/start.html",
                                                          u"http://127.0.0.1:8080/frame.html"}));
  EXPECT_EQ(Data(view).text, "http://127.0.0.1:8080/frame.html");
  // Go lets a single navigation through. The one above used that up when BeforeNavigate2 was
  // raised, so the page's next attempt is cancelled again.
  EXPECT_TRUE(browser->PageNavigates(u"http://127.0.0.1:8080/again.html"));

  // A Go whose navigation never asked leaves the pass to the page's next one.
  script->asksBeforeNavigate = false;
  SetWindowTextA(view, "http://127.0.0.1:8080/silent.html");
  EXPECT_FALSE(browser->PageNavigates(u"http://127.0.0.1:8080/slips-through.html"));
  EXPECT_TRUE(browser->PageNavigates(u"http://127.0.0.1:8080/stopped.html"));
  // Of the five navigations the page started, four were cancelled; slips-through.html is absent
  // because it went ahead.
  EXPECT_EQ(browser->cancelled,
            (std::vector<std::u16string>{
                u"http://127.0.0.1:8080/link.html?a=1", u"http://127.0.0.1:8080/frame.html",
                u"http://127.0.0.1:8080/again.html", u"http://127.0.0.1:8080/stopped.html"}));
}

TEST_F(WebView, NavParamsAreFoundByExactName) {
  HWND view = CreateWebView("");
  ASSERT_NE(Browser(), nullptr);
  // A name runs up to its "=", so after A=2 the next name is "flag&a" with the value 3. The first
  // match wins, which gives "a" the value 1, and case matters, which gives "A" the value 2. Values
  // are decoded: %C3%BC becomes the two UTF-8 bytes of the letter and "+" a space.
  Browser()->PageNavigates(u"http://127.0.0.1/form?user=J%C3%BCrgen+K&a=1&A=2&flag&a=3&=x&after=4");
  // "&" does not end a name, and the empty name before "=x" ends the list.
  const struct {
    LPCSTR name;
    LPCSTR value;  // null: not found
  } cases[] = {
      {"user", "J\xC3\xBCrgen K"}, {"a", "1"},    {"A", "2"},      {"flag&a", "3"},    {"flag", nullptr},
      {"after", nullptr},          {"", nullptr}, {"us", nullptr}, {nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    auto value =
        reinterpret_cast<LPCSTR>(SendMessageA(view, WEBFM_GETNAVPARAM, 0, reinterpret_cast<LPARAM>(c.name)));
    if (c.value)
      EXPECT_STREQ(value, c.value);
    else
      EXPECT_EQ(value, nullptr);
  }
  // Looking parameters up decodes copies, so the stored URL keeps its escapes and plus signs.
  EXPECT_STREQ(reinterpret_cast<LPCSTR>(SendMessageA(view, WEBFM_GETNAVURL, 0, 0)),
               "http://127.0.0.1/form?user=J%C3%BCrgen+K&a=1&A=2&flag&a=3&=x&after=4");
}

// The parent passes the web view's own navUrl as the new text; a navigation
// the page starts inside that Navigate replaces navUrl before the text is
// stored, and the text stored is still the one given.
TEST_F(WebView, NewTextMayBeTheWebViewsOwnNavUrl) {
  HWND view = CreateWebView("http://127.0.0.1:8080/start.html");
  ASSERT_NE(Browser(), nullptr);
  Browser()->PageNavigates(u"http://127.0.0.1:8080/a-link-long-enough-to-be-its-own-block.html");
  script->startsInsideNavigate = u"http://127.0.0.1:8080/popup.html";
  // The text passed in lies in storage that the popup's interception overwrites or frees during
  // Navigate, so the web view has to copy it before navigating.
  SetWindowTextA(view, reinterpret_cast<LPCSTR>(SendMessageA(view, WEBFM_GETNAVURL, 0, 0)));
  EXPECT_EQ(Data(view).text, "http://127.0.0.1:8080/a-link-long-enough-to-be-its-own-block.html");
  EXPECT_STREQ(reinterpret_cast<LPCSTR>(SendMessageA(view, WEBFM_GETNAVURL, 0, 0)),
               "http://127.0.0.1:8080/popup.html");
}

TEST_F(WebView, UrlsOfAnyLengthReachTheBrowserWhole) {
  HWND view = CreateWebView("");
  ASSERT_NE(Browser(), nullptr);
  // The URL has 25 + 5000 + 3 = 5028 bytes, far more than a buffer of MAX_PATH characters holds.
  // The euro sign at the very end shows both a cut and a wrong conversion: its three UTF-8 bytes
  // must become the one unit 20AC.
  const std::string url = "http://127.0.0.1:8080/?q=" + std::string(5000, 'x') + "\xE2\x82\xAC";
  SetWindowTextA(view, url.c_str());
  ASSERT_EQ(Browser()->loaded.size(), 1u);
  EXPECT_EQ(Browser()->loaded.back(), u"http://127.0.0.1:8080/?q=" + std::u16string(5000, u'x') + u"\u20AC");
  EXPECT_EQ(Data(view).text, url);
}

TEST_F(WebView, DocumentAndElementsComeWithAReferenceForTheCaller) {
  script->elements = {u"submit", u"J\u00FCrgen"};
  HWND view = CreateWebView("");
  scripted::Browser* browser = Browser();
  ASSERT_NE(browser, nullptr);
  auto* document = reinterpret_cast<IHTMLDocument2*>(SendMessageA(view, WEBFM_GETDOCUMENT, 0, 0));
  ASSERT_NE(document, nullptr);
  // Document has two interface bases at different addresses, so the cast selects the one that the
  // message is meant to return.
  EXPECT_EQ(document, static_cast<IHTMLDocument2*>(browser->document));
  EXPECT_EQ(browser->document->references, 2) << "the browser's and the caller's";
  document->Release();

  // Taken while the browser and its document exist, so during the loop the difference is the
  // element alone.
  const int alive = scripted::LiveObjects();
  for (LPCSTR name : {"submit", "J\xC3\xBCrgen"}) {
    SCOPED_TRACE(name);
    auto* element = reinterpret_cast<IHTMLElement*>(
        SendMessageA(view, WEBFM_GETELEMENT, 0, reinterpret_cast<LPARAM>(name)));
    ASSERT_NE(element, nullptr);
    // The name goes to the collection as a string and the index is left empty.
    EXPECT_EQ(browser->document->itemArgumentTypes, (std::vector<VARTYPE>{VT_BSTR, VT_EMPTY}));
    EXPECT_EQ(scripted::LiveObjects(), alive + 1);
    element->Release();
  }
  EXPECT_EQ(SendMessageA(view, WEBFM_GETELEMENT, 0, reinterpret_cast<LPARAM>("missing")), 0);
  EXPECT_EQ(SendMessageA(view, WEBFM_GETELEMENT, 0, 0), 0);
  EXPECT_EQ(scripted::LiveObjects(), alive);
  // The document is also its own collection, so a reference kept by a lookup on either interface
  // would show here. Only the browser's is left, including after the two lookups that found
  // nothing.
  EXPECT_EQ(browser->document->references, 1);

  script->hasDocument = false;
  EXPECT_EQ(SendMessageA(view, WEBFM_GETDOCUMENT, 0, 0), 0);
  EXPECT_EQ(SendMessageA(view, WEBFM_GETELEMENT, 0, reinterpret_cast<LPARAM>("submit")), 0);
}

TEST_F(WebView, DestroyingTheWindowClosesTheBrowserAndTheHostGoesOnce) {
  HWND view = CreateWebView("http://127.0.0.1:8080/start.html");
  scripted::Browser* browser = Browser();
  ASSERT_NE(browser, nullptr);
  IUnknown* webf = scripted::HostIdentity();
  // Someone still holds the host: it outlives the window and the control.
  IUnknown* handler = Ask<IUnknown>(webf, IID_IDocHostUIHandler);
  browser->AddRef();
  DestroyWindow(view);
  const std::vector<std::string>& calls = scripted::Calls();
  // Earlier entries stem from the embedding; the last two must be the closing calls, with the
  // event sink disconnected before the control is closed.
  EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
            (std::vector<std::string>{"Unadvise", "Close"}));
  EXPECT_EQ(browser->unadvisedCookie, browser->advisedCookie);
  EXPECT_EQ(browser->closeOption, DWORD(OLECLOSE_NOSAVE));
  EXPECT_EQ(browser->site, nullptr) << "the control let go of the host";
  // Zero means that the test's own reference was the last one. The browser is gone after this
  // line, so its fields have to be read before it.
  EXPECT_EQ(browser->Release(), 0u) << "the host let go of the control";
  EXPECT_EQ(scripted::LiveObjects(), 0);
  // The handler pointer still holds the host, so neither the closed window nor the closed control
  // may have destroyed it. The release that follows drops the last reference and brings the one
  // free.
  EXPECT_EQ(s_hostFrees, 0);
  EXPECT_EQ(handler->Release(), 0u);
  EXPECT_EQ(s_hostFrees, 1);
}

}  // namespace
