// The web view's content path: HTML written into a temporary file in the
// user's temporary folder (here a scratch folder given as TMPDIR), shown by
// a Go with no URL and deleted at the next Go.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "webform_fixture.h"

namespace {

namespace fs = std::filesystem;

const char kGoError[] = "debug: Webform error: tried to Go, but haven't yet Ready/Set\n";
const char kSetError[] = "debug: Webform error: tried to Set, but haven't Ready()ed\n";
const char kReadyError[] = "debug: Webform error: asked for Ready(), but something already is.\n";

class ContentPath : public WebformTest {
 protected:
  void SetUp() override {
    WebformTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "webform-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch = pattern;
    const char* saved = getenv("TMPDIR");
    savedTmpdir = saved ? std::optional<std::string>(saved) : std::nullopt;
    UseTemporaryFolder(scratch);
  }

  void TearDown() override {
    WebformTest::TearDown();  // destroys the web views, which delete what they can
    savedTmpdir ? setenv("TMPDIR", savedTmpdir->c_str(), 1) : unsetenv("TMPDIR");
    fs::remove_all(scratch);
  }

  static void UseTemporaryFolder(const fs::path& folder) { setenv("TMPDIR", folder.c_str(), 1); }

  // The temporary files of the web views, by name.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch)) names.insert(entry.path().filename().string());
    return names;
  }

  static std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static HANDLE Ready(HWND view) { return reinterpret_cast<HANDLE>(SendMessageA(view, WEBFM_READY, 0, 0)); }
  static LRESULT Set(HWND view, LPCSTR text) {
    return SendMessageA(view, WEBFM_SET, 0, reinterpret_cast<LPARAM>(text));
  }

  // What the browser was last asked to show, as a path.
  static fs::path Shown() {
    const std::u16string& url = Browser()->loaded.back();
    return fs::path(std::string(url.begin(), url.end()));
  }

  fs::path scratch;
  std::optional<std::string> savedTmpdir;
};

TEST_F(ContentPath, ShowsWhatWasWrittenAndDeletesItAtTheNextGo) {
  HWND view = CreateWebView("");
  ASSERT_NE(Browser(), nullptr);
  HANDLE file = Ready(view);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_EQ(Files().size(), 1u);
  const std::string name = *Files().begin();
  EXPECT_TRUE(name.starts_with("wbf") && name.ends_with(".html")) << name;
  EXPECT_EQ(fs::status(scratch / name).permissions(), fs::perms::owner_read | fs::perms::owner_write);

  EXPECT_EQ(Set(view, "<p>one</p>"), 10);
  EXPECT_EQ(Set(view, "<p>two</p>"), 10);
  EXPECT_EQ(Set(view, nullptr), 0);
  SetWindowTextA(view, nullptr);
  EXPECT_EQ(Shown(), scratch / name);
  EXPECT_EQ(ReadAll(scratch / name), "<p>one</p><p>two</p>");
  EXPECT_EQ(Files().size(), 1u) << "kept while it is shown";

  // Writing starts over in a new file; the one shown goes at the next Go.
  ASSERT_NE(Ready(view), INVALID_HANDLE_VALUE);
  Set(view, "<p>three</p>");
  SetWindowTextA(view, nullptr);
  EXPECT_EQ(Files(), std::set<std::string>{Shown().filename().string()});
  EXPECT_EQ(ReadAll(Shown()), "<p>three</p>");
}

TEST_F(ContentPath, UsageErrorsOnlyWriteTheirLine) {
  HWND view = CreateWebView("http://127.0.0.1:8080/start.html");
  ASSERT_NE(Browser(), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Set(view, "<p>lost</p>"), 0);
  SetWindowTextA(view, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(kSetError) + kGoError);
  EXPECT_EQ(Browser()->loaded.size(), 1u) << "nothing navigated";

  HANDLE file = Ready(view);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Ready(view), file);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kReadyError);
  EXPECT_EQ(Files().size(), 1u);
}

TEST_F(ContentPath, FileAbandonedByAGoWithAUrlIsNeverShown) {
  HWND view = CreateWebView("");
  ASSERT_NE(Browser(), nullptr);
  Ready(view);
  Set(view, "<p>abandoned</p>");
  SetWindowTextA(view, "http://127.0.0.1:8080/instead.html");
  EXPECT_EQ(Browser()->loaded, std::vector<std::u16string>{u"http://127.0.0.1:8080/instead.html"});
  EXPECT_EQ(Files().size(), 1u) << "closed and queued";
  testing::internal::CaptureStderr();
  SetWindowTextA(view, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kGoError) << "the file was closed";
  EXPECT_TRUE(Files().empty()) << "deleted at the next Go, which navigates nowhere";
}

TEST_F(ContentPath, FileThatCannotBeDeletedIsTriedAgainAndTheLastOpenOneIsKept) {
  HWND view = CreateWebView("");
  ASSERT_NE(Browser(), nullptr);
  Ready(view);
  SetWindowTextA(view, nullptr);
  const fs::path shown = Shown();
  // Not deletable as a file while a folder stands at its name.
  fs::remove(shown);
  fs::create_directory(shown);
  SetWindowTextA(view, "http://127.0.0.1:8080/one.html");
  EXPECT_TRUE(fs::is_directory(shown));
  fs::remove(shown);
  std::ofstream(shown) << "back";
  SetWindowTextA(view, "http://127.0.0.1:8080/two.html");
  EXPECT_FALSE(fs::exists(shown)) << "tried again at the next Go";

  // At the end a file shown is deleted, one still open for writing is closed
  // and kept.
  Ready(view);
  SetWindowTextA(view, nullptr);
  const fs::path last = Shown();
  Ready(view);
  Set(view, "<p>unfinished</p>");
  DestroyWindow(view);
  EXPECT_FALSE(fs::exists(last));
  ASSERT_EQ(Files().size(), 1u);
  EXPECT_EQ(ReadAll(scratch / *Files().begin()), "<p>unfinished</p>");
}

// Names follow the tenth of a second: a taken name, be it a file or a link,
// is passed over without being opened, and the search is bounded.
TEST_F(ContentPath, TakenNamesAreSkippedAndTheSearchIsBounded) {
  const fs::path target = scratch / "target";
  std::ofstream(target) << "kept";
  // Every name the next minutes could ask for is taken.
  const DWORD first = GetTickCount() / 100;
  auto nameOf = [&](DWORD n) { return scratch / ("wbf" + std::to_string(n % 100000) + ".html"); };
  for (DWORD n = first; n < first + 3000; ++n) {
    if (n % 7 == 0)
      fs::create_symlink(target, nameOf(n));
    else if (n % 11 == 0)
      fs::create_symlink(scratch / "nowhere", nameOf(n));
    else
      std::ofstream(nameOf(n)) << "taken";
  }
  HWND view = CreateWebView("");
  ASSERT_NE(Browser(), nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Ready(view), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Set(view, "<p>x</p>"), 0);
  SetWindowTextA(view, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(kSetError) + kGoError);
  EXPECT_EQ(ReadAll(target), "kept");
  EXPECT_FALSE(fs::exists(scratch / "nowhere"));

  // One free name a little ahead of now is found.
  const fs::path free = nameOf(GetTickCount() / 100 + 90);
  fs::remove(free);
  ASSERT_NE(Ready(view), INVALID_HANDLE_VALUE);
  Set(view, "<p>found</p>");
  SetWindowTextA(view, nullptr);
  EXPECT_EQ(Shown(), free);
  EXPECT_EQ(ReadAll(free), "<p>found</p>");
  EXPECT_EQ(ReadAll(target), "kept");
}

TEST_F(ContentPath, WebViewsReadyTogetherTakeDifferentNames) {
  HWND first = CreateWebView("");
  HWND second = CreateWebView("");
  ASSERT_NE(Ready(first), INVALID_HANDLE_VALUE);
  ASSERT_NE(Ready(second), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Files().size(), 2u);
}

// htmlPath holds 260 characters: a temporary folder that leaves no room for
// the longest name ("wbf99999.html") is refused, and so is none at all.
TEST_F(ContentPath, ReadyNeedsRoomForTheNameInThePath) {
  HWND view = CreateWebView("");
  ASSERT_NE(Browser(), nullptr);
  const std::string prefix = (scratch / "").string();
  const size_t room = MAX_PATH - 1 - 13;  // the folder with its separator, then the name
  for (size_t length : {room, room + 1}) {
    SCOPED_TRACE(length);
    const fs::path folder = scratch / std::string(120, 'd') / std::string(length - prefix.size() - 122, 'e');
    fs::create_directories(folder);
    UseTemporaryFolder(folder);
    HANDLE file = Ready(view);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, length == room);
    SetWindowTextA(view, "http://127.0.0.1:8080/next.html");  // closes the file if there was one
  }
  UseTemporaryFolder(scratch / "missing");
  EXPECT_EQ(Ready(view), INVALID_HANDLE_VALUE);
}

}  // namespace
