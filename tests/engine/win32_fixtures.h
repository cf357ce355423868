// Fixtures of the engine's Windows tests: a file another program holds, a
// folder's access control list.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <filesystem>
#include <thread>

// A file another program holds open for a while, sharing it for reading
// only, as media players and virus scanners do.
class HeldFile {
 public:
  // Holds the existing file at `path` and lets go after `milliseconds`.
  HeldFile(const std::filesystem::path& path, DWORD milliseconds)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)),
        letGo_([this, milliseconds] {
          Sleep(milliseconds);
          CloseHandle(handle_);
        }) {}
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile() { letGo_.join(); }
  bool IsHeld() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
  std::thread letGo_;
};

// Gives the folder the access control list of `rules` (SDDL).
inline void SetFolderRules(const std::filesystem::path& folder, const char* rules) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(rules, SDDL_REVISION_1, &descriptor, nullptr));
  HANDLE handle = CreateFileW(folder.c_str(), READ_CONTROL | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(SetKernelObjectSecurity(handle, DACL_SECURITY_INFORMATION, descriptor));
  CloseHandle(handle);
  LocalFree(descriptor);
}
