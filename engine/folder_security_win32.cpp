#include "folder_security_win32.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <system_error>

namespace {

const char kSystem[] = "S-1-5-18";
const char kAdministrators[] = "S-1-5-32-544";

// Rights that let one put, remove or replace what is in the folder, or
// give oneself those rights.
constexpr ACCESS_MASK kWriteRights = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE |
                                     WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

std::string SystemWords(DWORD code) { return std::system_category().message(static_cast<int>(code)); }

std::string SidText(PSID sid) {
  LPSTR text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return {};
  std::string sidText = text;
  LocalFree(text);
  return sidText;
}

// The SID of the user or of the owner in the process's token; empty when
// it cannot be told.
std::string TokenSid(TOKEN_INFORMATION_CLASS part) {
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, part, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  std::string sid;
  if (size > 0 && GetTokenInformation(token, part, buffer.data(), size, &size)) {
    sid = SidText(part == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                    : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner);
  }
  CloseHandle(token);
  return sid;
}

Caller TheCaller() { return {TokenSid(TokenUser), TokenSid(TokenOwner)}; }

// An entry of another kind than a plain allow or deny is taken as letting
// anyone do anything: the folder is then refused.
std::optional<std::vector<AccessEntry>> ReadEntries(PACL list) {
  if (!list) return std::nullopt;
  std::vector<AccessEntry> entries;
  for (DWORD i = 0; i < list->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    if (!GetAce(list, i, reinterpret_cast<void**>(&header)) ||
        (header->AceType != ACCESS_ALLOWED_ACE_TYPE && header->AceType != ACCESS_DENIED_ACE_TYPE)) {
      entries.push_back({"", true, GENERIC_ALL});
      continue;
    }
    // Both kinds are laid out alike.
    auto* entry = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
    entries.push_back({SidText(&entry->SidStart), header->AceType == ACCESS_ALLOWED_ACE_TYPE, entry->Mask});
  }
  return entries;
}

// Opens the folder itself, never what a link leads to, for reading its
// security only.
HANDLE OpenFolder(const std::filesystem::path& path) {
  return CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                     nullptr);
}

std::string WhyNotPrivateFolder(HANDLE folder) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(folder, &info)) return "cannot be looked at: " + SystemWords(GetLastError());
  // A junction needs no privilege and may lead anywhere.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return "is a link";
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return "is not a folder";
  PSID owner = nullptr;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD code = GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                     &owner, nullptr, &list, nullptr, &descriptor);
  if (code != ERROR_SUCCESS) return "cannot be looked at: " + SystemWords(code);
  const FolderSecurity security{SidText(owner), ReadEntries(list)};
  LocalFree(descriptor);
  return WhyNotTheCallersAlone(security, TheCaller());
}

}  // namespace

std::string WhyNotTheCallersAlone(const FolderSecurity& folder, const Caller& caller) {
  if (folder.owner.empty() || (folder.owner != caller.user && folder.owner != caller.tokenOwner)) {
    return "belongs to another user";
  }
  if (!folder.entries) return "can be written by anyone";
  for (const AccessEntry& entry : *folder.entries) {
    if (!entry.allows || !(entry.rights & kWriteRights)) continue;
    if (!entry.who.empty() && (entry.who == caller.user || entry.who == caller.tokenOwner ||
                               entry.who == kSystem || entry.who == kAdministrators)) {
      continue;
    }
    return "can be written by others";
  }
  return {};
}

std::string WhyFolderNotPrivate(const std::filesystem::path& path) {
  HANDLE folder = OpenFolder(path);
  if (folder == INVALID_HANDLE_VALUE) return "cannot be looked at: " + SystemWords(GetLastError());
  std::string why = WhyNotPrivateFolder(folder);
  CloseHandle(folder);
  return why;
}

std::string WhyFolderNotWritable(const std::filesystem::path& path) {
  const std::filesystem::path probe = path / L".quillow-write-probe";
  HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "cannot be written: " + SystemWords(GetLastError());
  CloseHandle(file);
  return {};
}

// Protected from what the folder above lets others do; what is made in it
// inherits the same list.
bool MakePrivateFolder(const std::filesystem::path& path) {
  const std::string user = TheCaller().user;
  if (user.empty()) return false;
  const std::string rules = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + user + ")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(rules.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const bool made = CreateDirectoryW(path.c_str(), &attributes);
  const DWORD code = GetLastError();
  LocalFree(descriptor);
  SetLastError(code);
  return made;
}
