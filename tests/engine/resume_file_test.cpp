// The resume file on any system: its name, its contents, a write that
// fails. (resume_file_posix_test.cpp: links, owners and permissions, a
// writer killed, a full disk; resume_file_win32_test.cpp: Windows' own.)
#include "resume_bytes.h"
#include "resume_file.h"
#include "scratch_folder.h"

#include <libtorrent/bencode.hpp>
#include <libtorrent/read_resume_data.hpp>
#include <libtorrent/write_resume_data.hpp>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Each slash, backslash and control byte in these names becomes one underscore, and other bytes
// stay, even 0xff, which is not valid UTF-8. "." and ".." are replaced whole, while "..." is kept.
// The last name is given its length because a plain literal would end at the zero byte.
TEST(ResumeFileTest, NamesStayInsideTheFolder) {
  const struct {
    std::string name, file;
  } cases[] = {
      {"Demo Payload 1.0.iso", "Demo Payload 1.0.iso.resume"},
      {"", ".resume"},
      {"\xc3\xa4 \xff:*?", "\xc3\xa4 \xff:*?.resume"},
      {"../../etc/passwd", ".._.._etc_passwd.resume"},
      {"a\\b", "a_b.resume"},
      {".", "_.resume"},
      {"..", "__.resume"},
      {"...", "....resume"},
      {std::string("a\0b\n\x1f\x7f", 6), "a_b___.resume"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResumeFileName(c.name), c.file) << c.name;
}

// "a" and then "名", three bytes in UTF-8, up to `bytes`.
std::string LongName(std::size_t bytes) {
  std::string name = "a";
  while (name.size() + 3 <= bytes) name += "\xe5\x90\x8d";
  // For 248 bytes, 1 + 82 * 3 makes 247 and one "x" fills the rest; for 250 no "x" is needed.
  // `bytes` must be at least 1, or the subtraction wraps around.
  return name + std::string(bytes - name.size(), 'x');
}

TEST(ResumeFileTest, NamesTooLongForTheFileSystemAreShortenedAndStayApart) {
  // 248 bytes and the 7 of ".resume" make exactly 255, the limit checked below; one byte more no
  // longer fits.
  EXPECT_EQ(ResumeFileName(LongName(248)), LongName(248) + ".resume") << "fits as it is";
  for (std::size_t bytes : {249, 250, 255, 4096}) {
    const std::string file = ResumeFileName(LongName(bytes));
    EXPECT_LE(file.size(), 255u) << bytes;
    EXPECT_EQ(file, ResumeFileName(LongName(bytes))) << "the same for every call";
    EXPECT_EQ(file.substr(0, 3 * 60), LongName(bytes).substr(0, 3 * 60)) << "begins with the name";
    // After the one-byte "a", characters end at 1, 4, 7 and so on, so a "~" at 181 passes and one
    // at 182 fails. A name without "~" fails too, since npos - 1 is not a multiple of 3.
    EXPECT_EQ((file.find('~') - 1) % 3, 0u) << "cut between characters";
    // Both names have the same length and differ only in their last one to three bytes, so the
    // shortened name has to depend on the part that was cut off.
    EXPECT_NE(file, ResumeFileName(LongName(bytes - 1) + "y")) << "a different end, another file";
    // The file name may already be near 255 bytes, so the temporary's name cannot be that name
    // with something added.
    EXPECT_LE(ResumeTemporaryPath("/data/Quillow/" + file).filename().string().size(), 64u);
  }
}

TEST(ResumeFileTest, WritesAndReadsBackResumeData) {
  std::error_code error;
  ScratchFolder folder;
  std::filesystem::path path = folder.path() / "demo.resume";
  ASSERT_TRUE(WriteResumeFile(path, ResumeBytes(3), error));
  // Writes over the file of the line before; five peers rather than three show that the second
  // write replaced it.
  ASSERT_TRUE(WriteResumeFile(path, ResumeBytes(5), error));
  libtorrent::add_torrent_params params = ReadResumeFile(path).params;
  EXPECT_EQ(params.save_path, "/downloads");
  EXPECT_EQ(params.peers.size(), 5u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1)
      << "no temporary file is left behind";
}

TEST(ResumeFileTest, FileStampsTravelWithTheResumeData) {
  std::error_code error;
  ScratchFolder folder;
  std::filesystem::path path = folder.path() / "demo.resume";
  // One stamp value does not fit in 32 bits and another is negative, so both must survive the
  // encoding.
  ResumeData resume{libtorrent::read_resume_data(ResumeBytes(2)), {{5, 1234567890123}, {-1, 0}}};
  ASSERT_TRUE(WriteResumeFile(path, EncodeResumeData(resume), error));
  ResumeData read = ReadResumeFile(path);
  EXPECT_EQ(read.stamps, resume.stamps);
  EXPECT_EQ(read.params.peers.size(), 2u);

  // Saved without stamps, or with stamps the program did not write: none.
  for (const libtorrent::entry& stamps :
       {libtorrent::entry(), libtorrent::entry("x"), libtorrent::entry(libtorrent::entry::list_type{7}),
        libtorrent::entry(libtorrent::entry::list_type{libtorrent::entry::list_type{1}}),
        libtorrent::entry(libtorrent::entry::list_type{libtorrent::entry::list_type{1, "2"}})}) {
    libtorrent::entry data = libtorrent::write_resume_data(resume.params);
    // The undefined entry stands for data saved without stamps: the key is left out altogether.
    if (stamps.type() != libtorrent::entry::undefined_t) data["quillow-file-stamps"] = stamps;
    std::vector<char> bytes;
    libtorrent::bencode(std::back_inserter(bytes), data);
    ASSERT_TRUE(WriteResumeFile(path, bytes, error));
    // Bad stamps cost only the stamps: an exception from the read would fail the test.
    EXPECT_TRUE(ReadResumeFile(path).stamps.empty()) << stamps.to_string();
  }
}

TEST(ResumeFileTest, UnusableContentsThrowAMissingFileReadsAsNoResumeData) {
  ScratchFolder folder;
  EXPECT_TRUE(ReadResumeFile(folder.path() / "none.resume").params.save_path.empty());
  for (const std::string& contents : {std::string(), std::string("not bencoding"),
                                      std::string("d8:save_path")}) {
    // An empty file throws, unlike a missing one. In the last case "d8:" takes "save_pat" as the
    // key, and the "h" left over cannot begin a value.
    WriteBytes(folder.path() / "bad.resume", contents);
    EXPECT_THROW(ReadResumeFile(folder.path() / "bad.resume"), libtorrent::system_error)
        << contents;
  }
}

TEST(ResumeFileTest, AFailedWriteKeepsTheOldFile) {
  std::error_code error;
  ScratchFolder folder;
  std::filesystem::path path = folder.path() / "demo.resume";
  ASSERT_TRUE(WriteResumeFile(path, ResumeBytes(1), error));
  EXPECT_FALSE(WriteResumeFile(folder.path() / "missing" / "demo.resume", ResumeBytes(2), error));
  EXPECT_TRUE(error) << "no reason given";
  // Cleared so that the check after the second failure cannot pass on the reason left by the
  // first.
  error.clear();
  // A directory under the temporary's name makes the write fail before demo.resume is touched, so
  // its one peer is still read below.
  std::filesystem::create_directory(ResumeTemporaryPath(path));  // blocks the temporary
  EXPECT_FALSE(WriteResumeFile(path, ResumeBytes(2), error));
  EXPECT_TRUE(error) << "no reason given";
  EXPECT_EQ(ReadResumeFile(path).params.peers.size(), 1u);
}

}  // namespace
