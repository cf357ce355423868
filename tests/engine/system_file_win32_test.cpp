// The payload files' system calls on Windows: a file another program holds
// for a moment, paths longer than MAX_PATH.
#include "resume_bytes.h"
#include "scratch_folder.h"
#include "system_file.h"
#include "win32_fixtures.h"
#include "win32_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs SystemFile against real files, in a ScratchFolder that each such test makes for itself.
// Paths go through Utf8FromWide first, because SystemFile takes UTF-8. The two sharing tests
// bracket how long an open keeps trying: it must outlast a hold of 300 ms and give up on one of
// 6000 ms. Long paths are checked first as the text LongPath returns, then through calls on disk.
TEST(SystemFileWin32Test, AFileHeldForAMomentIsOpenedOnceItIsLetGo) {
  ScratchFolder scratch;
  const std::filesystem::path path = scratch.path() / L"a.bin";
  WriteBytes(path, "payload");
  for (bool toSync : {false, true}) {
    // Each round needs a hold of its own. The destructor joins the thread that closes the handle,
    // so the file is free again before the next round holds it.
    HeldFile held(path, 300);
    ASSERT_TRUE(held.IsHeld());
    SystemFile file;
    libtorrent::error_code error;
    if (toSync) {
      EXPECT_TRUE(file.OpenToSync(Utf8FromWide(path.wstring()), error)) << error.message();
    } else {
      EXPECT_TRUE(file.Open(Utf8FromWide(path.wstring()), false, error)) << error.message();
      EXPECT_TRUE(file.Writable());
    }
  }
}

TEST(SystemFileWin32Test, AFileHeldLongerIsASharingViolation) {
  ScratchFolder scratch;
  const std::filesystem::path path = scratch.path() / L"a.bin";
  WriteBytes(path, "payload");
  HeldFile held(path, 6000);
  SystemFile file;
  libtorrent::error_code error;
  EXPECT_FALSE(file.Open(Utf8FromWide(path.wstring()), false, error));
  EXPECT_EQ(error.value(), ERROR_SHARING_VIOLATION) << error.message();
}

TEST(SystemFileWin32Test, LongPathsAreGivenInTheExtendedForm) {
  // With "C:\" this makes 253 characters, still under MAX_PATH (260), yet the extended form is
  // expected. Windows does not resolve "/", "." or ".." after that prefix, so they must be gone
  // from the result.
  const std::wstring longName(250, L'x');
  const struct {
    std::wstring path, expected;
  } cases[] = {
      {L"C:\\short\\a.bin", L"C:\\short\\a.bin"},
      {L"C:\\" + longName, L"\\\\?\\C:\\" + longName},
      {L"C:/a/./b/../" + longName, L"\\\\?\\C:\\a\\" + longName},
      {L"\\\\server\\share\\" + longName, L"\\\\?\\UNC\\server\\share\\" + longName},
      {L"\\\\?\\C:\\" + longName, L"\\\\?\\C:\\" + longName},
  };
  for (const auto& c : cases) EXPECT_EQ(LongPath(c.path), c.expected) << Utf8FromWide(c.path);
}

// Folders made, a file written, looked at and read back through a whole
// path of more than MAX_PATH characters.
TEST(SystemFileWin32Test, AFileWhosePathIsLongerThanMaxPathIsWrittenAndRead) {
  ScratchFolder scratch;
  // The part below the scratch folder alone is 287 characters, so the path is too long wherever
  // that folder lies, while each name stays under the 255 a file system allows.
  const std::string path = Utf8FromWide(scratch.path().wstring()) + "\\" + std::string(120, 'a') + "\\" +
                           std::string(120, 'b') + "\\" + std::string(40, 'c') + ".bin";
  ASSERT_GT(WidePath(path).size(), std::size_t{MAX_PATH});
  libtorrent::error_code error;
  MakeFoldersAbove(path, error);
  ASSERT_FALSE(error) << error.message();
  SystemFile file;
  ASSERT_TRUE(file.Open(path, true, error)) << error.message();
  EXPECT_EQ(file.WriteAt("payload", 7, 0, error), 7) << error.message();
  char read[7] = {};
  EXPECT_EQ(file.ReadAt(read, sizeof read, 0, error), 7) << error.message();
  EXPECT_EQ(std::string(read, sizeof read), "payload");
  FileLook look;
  EXPECT_TRUE(LookAtPath(path, look, error)) << error.message();
  EXPECT_EQ(look.size, 7);
  EXPECT_TRUE(AllocatedBytes(path).has_value());
}

}  // namespace
