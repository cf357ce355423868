// Whether a folder is the user's alone on Windows: its owner and who its
// access control list lets write in it. Another user may have made the
// folder first (any user may make folders in C:\), to learn what this user
// downloads or to have the program write where they choose.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// One entry of a folder's access control list; SIDs in their string form.
struct AccessEntry {
  std::string who;  // empty for an entry of a kind that is not read
  bool allows = true;
  std::uint32_t rights = 0;  // an ACCESS_MASK
};

struct FolderSecurity {
  std::string owner;
  std::optional<std::vector<AccessEntry>> entries;  // none: no list at all, open to anyone
};

// Who the folder may belong to: the user, or the owner the user's token
// gives what it makes (Administrators for an elevated administrator).
struct Caller {
  std::string user;
  std::string tokenOwner;
};

// Empty when the folder is the caller's and no one else may put or change
// anything in it (or in what is made in it); else why not. SYSTEM and
// Administrators may do anything anyway.
std::string WhyNotTheCallersAlone(const FolderSecurity& folder, const Caller& caller);

// The same, of the folder at `path`; a link, a file or a folder that cannot
// be looked at is not.
std::string WhyFolderNotPrivate(const std::filesystem::path& path);

// Why no file can be made in the folder at `path` (its permissions, or
// read-only media, are told only by trying); empty when one can.
std::string WhyFolderNotWritable(const std::filesystem::path& path);

// Makes one folder that only the user, SYSTEM and Administrators may use,
// whatever the folder it is made in lets others do. False with the last
// error set when it cannot be made (or exists).
bool MakePrivateFolder(const std::filesystem::path& path);
