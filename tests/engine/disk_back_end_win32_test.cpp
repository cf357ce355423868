// The disk back end on Windows: a download folder whose name is not ASCII;
// a file the back end holds open, replaced by another program in one step
// with the same size and time, known by its file index.
#include "disk_back_end_fixture.h"

#include <windows.h>

namespace {

TEST_F(DiskBackEndTest, AFolderThatIsNotAsciiHoldsTheFilesUnderTheirNames) {
  const std::filesystem::path folder = scratch_.path() / L"Zo\u00eb \u540d";
  path_ = Utf8FromPath(folder);
  Start();
  for (int piece = 0; piece < files_.num_pieces(); ++piece) ASSERT_FALSE(WriteAndHash(piece).ec);
  ReleaseFiles();
  Stop();
  EXPECT_EQ(ReadFile(folder / L"t" / L"a.bin"), payload_.substr(0, 20000));
  EXPECT_EQ(ReadFile(folder / L"t" / L"sub" / L"b.bin"), payload_.substr(kPiece));
  EXPECT_FALSE(IsChangedFile(Utf8FromPath(folder / L"t" / L"sub" / L"b.bin")));
}

TEST_F(DiskBackEndTest, AnOpenFileReplacedWithTheSameSizeAndTimeIsGone) {
  const std::filesystem::path b = (scratch_.path() / "t/sub/b.bin").make_preferred();
  const std::filesystem::path copy = b.wstring() + L".copy";
  Start();
  ASSERT_FALSE(WriteAndHash(3).ec);
  ASSERT_FALSE(WriteAndHash(2).ec);
  ASSERT_TRUE(CopyFileW(b.c_str(), copy.c_str(), FALSE));  // keeps the time
  ASSERT_TRUE(MoveFileExW(copy.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING))
      << "the back end's handle lets the file be replaced: " << GetLastError();
  EXPECT_EQ(WriteAndHash(1).ec, FileChangeError(FileChange::kGone));
  EXPECT_TRUE(IsChangedFile(b.string()));
  Stop();
  ForgetChangedFile(b.string());
}

}  // namespace
