// The disk back end on Windows: a download folder whose name is not ASCII.
#include "disk_back_end_fixture.h"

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

}  // namespace
