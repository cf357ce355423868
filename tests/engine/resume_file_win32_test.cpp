// The resume file on Windows: replaced in one step, kept under a name that
// is not ASCII, in the user's application data.
#include "engine_paths.h"
#include "resume_bytes.h"
#include "resume_file.h"
#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>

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
