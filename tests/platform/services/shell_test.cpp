/*
 * Tests where the application data folder is placed and how an item list is turned into a path.
 * The location comes from XDG_DATA_HOME or HOME, so the tests set these for a limited scope and
 * then ask the shell calls. Some use a folder below /proc, which cannot be created, to get paths
 * of a chosen length without touching the disk.
 */
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Sets or unsets an environment variable for the life of the object.
class ScopedVariable {
 public:
  // Keeps only the pointer to the name, which must therefore outlive the object, but copies the
  // old value before setenv can invalidate it.
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    value ? setenv(name, value->c_str(), 1) : unsetenv(name);
  }
  ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::optional<std::string> AppDataPath() {
  // A non-null marker, so that a failed call must be seen to clear it.
  PIDLIST_ABSOLUTE list = reinterpret_cast<PIDLIST_ABSOLUTE>(1);
  HRESULT result = SHGetSpecialFolderLocation(nullptr, CSIDL_APPDATA, &list);
  if (FAILED(result)) {
    EXPECT_EQ(list, nullptr);
    return std::nullopt;
  }
  char path[MAX_PATH];
  EXPECT_TRUE(SHGetPathFromIDListA(list, path));
  CoTaskMemFree(list);
  return std::string(path);
}

TEST(SpecialFolders, ApplicationDataFollowsXdgThenHome) {
  fs::path root = fs::temp_directory_path() / ("shell-test-" + std::to_string(getpid()));
  // Relative values count as unset: "rel/data" falls through to the home folder, and if both are
  // relative there is no answer.
  const struct {
    const char* label;
    std::optional<std::string> dataHome, home, expected;
  } cases[] = {
      {"data home", (root / "data").string(), (root / "home").string(), (root / "data").string()},
      {"home", std::nullopt, (root / "home").string(), (root / "home/.local/share").string()},
      {"relative data home", "rel/data", (root / "home").string(),
       (root / "home/.local/share").string()},
      {"neither", std::nullopt, std::nullopt, std::nullopt},
      {"only relative ones", "data", "home", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome);
    ScopedVariable home("HOME", c.home);
    EXPECT_EQ(AppDataPath(), c.expected);
    if (c.expected) {
      EXPECT_TRUE(fs::is_directory(*c.expected)) << "made when missing";
    }
  }
  fs::remove_all(root);
}

TEST(SpecialFolders, AFolderThatCannotBeMadeIsStillNamed) {
  ScopedVariable dataHome("XDG_DATA_HOME", "/proc/no-such-folder");
  EXPECT_EQ(AppDataPath(), "/proc/no-such-folder");
}

TEST(SpecialFolders, OnlyApplicationDataIsKnown) {
  PIDLIST_ABSOLUTE list = nullptr;
  EXPECT_TRUE(FAILED(SHGetSpecialFolderLocation(nullptr, 0x05, &list)));
  EXPECT_EQ(list, nullptr);
}

TEST(ItemLists, PathMustFitInMaxPath) {
  // 6 bytes and 260 more make 266, too long for a buffer of MAX_PATH, which is 260.
  ScopedVariable dataHome("XDG_DATA_HOME", "/proc/" + std::string(MAX_PATH, 'x'));
  PIDLIST_ABSOLUTE list = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_APPDATA, &list), S_OK);
  // Old content shows that a failed call empties the buffer.
  char path[MAX_PATH] = "old";
  EXPECT_FALSE(SHGetPathFromIDListA(list, path));
  EXPECT_STREQ(path, "");
  CoTaskMemFree(list);
  EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
}

// The wide call takes a path as long as its buffer: a folder whose UTF-8
// path is longer than MAX_PATH bytes is named whole.
TEST(ItemLists, TheWidePathFitsInTheBufferItIsGiven) {
  std::string name = "/proc/";
  // Each round adds three bytes of UTF-8 but one UTF-16 unit, so the path has 306 bytes and 106
  // units. With its NUL it needs 107 units, which is why 107 succeeds below and 106 fails.
  for (int i = 0; i < 100; ++i) name += "\xe5\x90\x8d";  // 名, one UTF-16 unit
  ScopedVariable dataHome("XDG_DATA_HOME", name);
  PIDLIST_ABSOLUTE list = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_APPDATA, &list), S_OK);
  // Filled with question marks, so the terminating NUL must come from the call.
  std::u16string wide(200, u'?');
  EXPECT_TRUE(SHGetPathFromIDListEx(list, wide.data(), 107, GPFIDL_DEFAULT));
  EXPECT_EQ(std::u16string(wide.c_str()), u"/proc/" + std::u16string(100, u'\u540d'));
  EXPECT_FALSE(SHGetPathFromIDListEx(list, wide.data(), 106, GPFIDL_DEFAULT)) << "no room for its NUL";
  EXPECT_EQ(wide[0], u'\0');
  CoTaskMemFree(list);
  EXPECT_FALSE(SHGetPathFromIDListEx(nullptr, wide.data(), 200, GPFIDL_DEFAULT));
}

}  // namespace
