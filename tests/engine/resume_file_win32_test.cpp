// The resume file on Windows: replaced in one step while it is read, kept
// under a name that is not ASCII, in the user's application data.
#include "engine_paths.h"
#include "resume_bytes.h"
#include "resume_file.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <atomic>
#include <thread>

namespace {

// A writer replaces the file again and again while it is read: every read
// finds the old resume data or the new, whole, and no write is refused for
// the reader's handle.
TEST(ResumeFileWin32Test, AReaderFindsTheOldFileOrTheNewWhole) {
  ScratchFolder folder;
  const std::filesystem::path path = folder.path() / "demo.resume";
  const std::vector<char> before = ResumeBytes(10), after = ResumeBytes(20000);
  ASSERT_TRUE(WriteResumeFile(path, before));
  std::atomic<bool> writing{true};
  std::atomic<int> refused{0};
  std::thread writer([&] {
    for (int i = 0; i < 60; ++i) refused += !WriteResumeFile(path, i % 2 ? before : after);
    writing = false;
  });
  int reads = 0;
  for (; writing && reads < 100000; ++reads) {
    std::size_t peers = 0;
    EXPECT_NO_THROW(peers = ReadResumeFile(path).params.peers.size());
    EXPECT_TRUE(peers == 10 || peers == 20000) << peers << " peers";
  }
  writer.join();
  EXPECT_EQ(refused, 0);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(ReadResumeFile(path).params.peers.size(), 10u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1)
      << "no temporary file is left behind";
}

// The program's strings are UTF-8; Windows' names are UTF-16.
TEST(ResumeFileWin32Test, AFolderAndANameThatAreNotAsciiKeepTheirCharacters) {
  ScratchFolder scratch;
  const std::filesystem::path folder = scratch.path() / L"Zo\u00eb \u540d";
  std::filesystem::create_directory(folder);
  const std::string torrent = "\xe5\x90\x8d\xe5\x89\x8d Zo\xc3\xab.iso";  // 名前 Zoë.iso
  const std::filesystem::path path = folder / PathFromUtf8(ResumeFileName(torrent));
  ASSERT_TRUE(WriteResumeFile(path, ResumeBytes(3)));
  EXPECT_TRUE(std::filesystem::exists(folder / L"\u540d\u524d Zo\u00eb.iso.resume"));
  EXPECT_EQ(ReadResumeFile(path).params.peers.size(), 3u);
}

// "Quillow" in %APPDATA%, made when missing and taken as the user's.
TEST(ResumeFileWin32Test, TheResumeFolderIsQuillowInTheUsersApplicationData) {
  PWSTR appData = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &appData)));
  const std::filesystem::path expected = std::filesystem::path(appData) / L"Quillow";
  CoTaskMemFree(appData);
  EXPECT_EQ(GetResumeFolder(), expected);
  EXPECT_TRUE(std::filesystem::is_directory(expected));
  EXPECT_EQ(WhyProgressNotKept(), std::nullopt);
  EXPECT_EQ(GetResumePath("demo"), expected / L"demo.resume");
}

}  // namespace
