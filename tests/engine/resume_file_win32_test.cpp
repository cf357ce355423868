// The resume file on Windows: replaced in one step, kept under a name that
// is not ASCII and one Windows takes, in the user's application data when
// that is the user's alone.
#include "engine_paths.h"
#include "resume_bytes.h"
#include "resume_file.h"
#include "scratch_folder.h"
#include "win32_fixtures.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Run in a process of its own by the next test: tells it that it is about
// to write, then replaces the resume file again and again.
TEST(ResumeFileWin32Test, DISABLED_Writer) {
  std::error_code error;
  const wchar_t* path = _wgetenv(L"QUILLOW_RESUME_FILE");
  const wchar_t* ready = _wgetenv(L"QUILLOW_WRITER_READY");
  if (!path || !ready) GTEST_SKIP() << "run by AWriterKilledAtAnyMomentLeavesAWholeFile";
  const std::vector<char> after = ResumeBytes(200000);
  SetEvent(OpenEventW(EVENT_MODIFY_STATE, FALSE, ready));
  for (int i = 0; i < 100; ++i) WriteResumeFile(path, after, error);
}

// Kills a writer at different moments; each time the file holds either the
// old resume data or the new, whole, and no temporary file is taken for it.
TEST(ResumeFileWin32Test, AWriterKilledAtAnyMomentLeavesAWholeFile) {
  std::error_code error;
  ScratchFolder folder;
  const std::filesystem::path path = folder.path() / "demo.resume";
  const std::wstring ready = L"quillow-writer-ready-" + std::to_wstring(GetCurrentProcessId());
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, ready.c_str());
  ASSERT_NE(event, nullptr);
  SetEnvironmentVariableW(L"QUILLOW_RESUME_FILE", path.c_str());
  SetEnvironmentVariableW(L"QUILLOW_WRITER_READY", ready.c_str());
  wchar_t program[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
  std::wstring command = L"\"" + std::wstring(program) +
                         L"\" --gtest_also_run_disabled_tests --gtest_filter=ResumeFileWin32Test.DISABLED_Writer";
  for (int delay : {0, 2, 10, 30, 100}) {
    ASSERT_TRUE(WriteResumeFile(path, ResumeBytes(10), error));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION writer{};
    ASSERT_TRUE(CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                               nullptr, nullptr, &startup, &writer));  // its output is not the test's
    EXPECT_EQ(WaitForSingleObject(event, 60000), WAIT_OBJECT_0) << "the writer did not start";
    Sleep(static_cast<DWORD>(delay));
    TerminateProcess(writer.hProcess, 1);
    WaitForSingleObject(writer.hProcess, 60000);
    CloseHandle(writer.hThread);
    CloseHandle(writer.hProcess);
    std::size_t peers = 0;
    EXPECT_NO_THROW(peers = ReadResumeFile(path).params.peers.size()) << "killed after " << delay << " ms";
    EXPECT_TRUE(peers == 10 || peers == 200000) << "killed after " << delay << " ms: " << peers << " peers";
  }
  SetEnvironmentVariableW(L"QUILLOW_RESUME_FILE", nullptr);
  SetEnvironmentVariableW(L"QUILLOW_WRITER_READY", nullptr);
  CloseHandle(event);
}

// The program's strings are UTF-8; Windows' names are UTF-16.
TEST(ResumeFileWin32Test, AFolderAndANameThatAreNotAsciiKeepTheirCharacters) {
  std::error_code error;
  ScratchFolder scratch;
  const std::filesystem::path folder = scratch.path() / L"Zo\u00eb \u540d";
  std::filesystem::create_directory(folder);
  const std::string torrent = "\xe5\x90\x8d\xe5\x89\x8d Zo\xc3\xab.iso";  // 名前 Zoë.iso
  const std::filesystem::path path = folder / PathFromUtf8(ResumeFileName(torrent));
  ASSERT_TRUE(WriteResumeFile(path, ResumeBytes(3), error));
  EXPECT_TRUE(std::filesystem::exists(folder / L"\u540d\u524d Zo\u00eb.iso.resume"));
  EXPECT_EQ(ReadResumeFile(path).params.peers.size(), 3u);
}

std::filesystem::path ApplicationData() {
  PWSTR appData = nullptr;
  EXPECT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &appData)));
  const std::filesystem::path folder = appData ? appData : L"";
  CoTaskMemFree(appData);
  return folder;
}

// "Quillow" in %APPDATA%, made when missing and taken as the user's.
TEST(ResumeFileWin32Test, TheResumeFolderIsQuillowInTheUsersApplicationData) {
  const std::filesystem::path expected = ApplicationData() / L"Quillow";
  EXPECT_EQ(GetResumeFolder(), expected);
  EXPECT_TRUE(std::filesystem::is_directory(expected));
  EXPECT_EQ(WhyProgressNotKept(), std::nullopt);
  EXPECT_EQ(GetResumePath("demo"), expected / L"demo.resume");
}

// A folder that others may write in could be given resume data of their
// choosing, or be read: its resume data is neither read nor written.
TEST(ResumeFileWin32Test, TheResumeFolderIsUsedOnlyWhenItIsTheUsersAlone) {
  const std::filesystem::path folder = ApplicationData() / L"Quillow";
  ASSERT_TRUE(GetResumeFolder());
  SetFolderRules(folder, "D:P(A;OICI;FA;;;WD)");  // anyone may do anything
  EXPECT_EQ(GetResumeFolder(), std::nullopt);
  EXPECT_EQ(GetResumePath("demo"), std::nullopt);
  EXPECT_EQ(WhyProgressNotKept(), Utf8FromPath(folder) + " can be written by others");
  std::filesystem::remove_all(folder);
  EXPECT_EQ(GetResumeFolder(), folder) << "made anew, the user's alone";
}

// Names Windows refuses, or takes for a device or a stream, are changed
// into names it takes; names that are fine keep their bytes, so the resume
// files an earlier version wrote are found.
TEST(ResumeFileWin32Test, EveryTorrentNameHasAResumeFileWindowsTakes) {
  const struct {
    std::string name, file;
  } cases[] = {
      {"Demo Payload 1.0.iso", "Demo Payload 1.0.iso.resume"},
      {"\xe5\x90\x8d\xe5\x89\x8d Zo\xc3\xab", "\xe5\x90\x8d\xe5\x89\x8d Zo\xc3\xab.resume"},
      {"What?.bin", "What_.bin.resume"},
      {"a<b>c:d\"e|f?g*h", "a_b_c_d_e_f_g_h.resume"},
      {"a/b\\c\td", "a_b_c_d.resume"},
      {"trailing dot. ", "trailing dot. .resume"},
      {"CON", "CON_.resume"},
      {"con.tar.gz", "con_.tar.gz.resume"},
      {"Aux ", "Aux _.resume"},
      {"NUL.txt", "NUL_.txt.resume"},
      {"COM1", "COM1_.resume"},
      {"lpt9.log", "lpt9_.log.resume"},
      {"COM\xc2\xb9", "COM\xc2\xb9_.resume"},
      {"CONSOLE", "CONSOLE.resume"},
      {"COM10", "COM10.resume"},
      {"LPT", "LPT.resume"},
      {"xNUL", "xNUL.resume"},
      {".CON", ".CON.resume"},
  };
  const std::filesystem::path folder = ApplicationData() / L"Quillow";
  std::error_code written;
  for (const auto& c : cases) {
    const std::optional<std::filesystem::path> path = GetResumePath(c.name);
    ASSERT_TRUE(path) << c.name;
    EXPECT_EQ(*path, folder / PathFromUtf8(c.file)) << c.name;
    EXPECT_TRUE(WriteResumeFile(*path, ResumeBytes(3), written)) << c.name;
    EXPECT_EQ(ReadResumeFile(*path).params.peers.size(), 3u) << c.name;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / PathFromUtf8(c.file))) << c.name;
    std::error_code ignored;
    std::filesystem::remove(*path, ignored);
  }
}

// A program that looks at the resume file holds it for a moment: the new
// one still replaces it.
TEST(ResumeFileWin32Test, AResumeFileHeldForAMomentIsStillReplacedAndRead) {
  ScratchFolder folder;
  const std::filesystem::path path = folder.path() / L"demo.resume";
  std::error_code written;
  ASSERT_TRUE(WriteResumeFile(path, ResumeBytes(1), written));
  {
    HeldFile held(path, 300);
    ASSERT_TRUE(held.IsHeld());
    EXPECT_TRUE(WriteResumeFile(path, ResumeBytes(2), written));
  }
  HANDLE alone = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  std::thread letGo([alone] {
    Sleep(300);
    CloseHandle(alone);
  });
  EXPECT_EQ(ReadResumeFile(path).params.peers.size(), 2u);
  letGo.join();
}

// A name of 240 bytes in a folder whose path is long too.
TEST(ResumeFileWin32Test, AResumeFileWhosePathIsLongerThanMaxPathIsWrittenAndRead) {
  ScratchFolder scratch;
  const std::filesystem::path folder = scratch.path() / std::wstring(100, L'f');
  std::filesystem::create_directory(folder);
  const std::filesystem::path path = folder / PathFromUtf8(ResumeFileName(std::string(240, 'n')));
  ASSERT_GT(path.wstring().size(), std::size_t{MAX_PATH});
  std::error_code written;
  ASSERT_TRUE(WriteResumeFile(path, ResumeBytes(3), written));
  ASSERT_TRUE(WriteResumeFile(path, ResumeBytes(4), written));
  EXPECT_EQ(ReadResumeFile(path).params.peers.size(), 4u);
}

}  // namespace
