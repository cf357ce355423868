// Whether a folder is the user's alone on Windows. Wine gives every file its
// Unix owner and tells its permissions as a list for the owner and Everyone:
// folders owned by another user, a missing list and entries for other
// groups are shown by the decision on a record of them.
#include "folder_security_win32.h"
#include "scratch_folder.h"
#include "win32_fixtures.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>

namespace {

// Security identifiers in text form. kUser and kAnotherUser differ only in the last number, 1001
// against 1002, so they count as different users only if the whole identifier is compared.
const char kUser[] = "S-1-5-21-1-2-3-1001";
const char kAdministrators[] = "S-1-5-32-544";
const char kSystem[] = "S-1-5-18";
const char kEveryone[] = "S-1-1-0";
const char kUsers[] = "S-1-5-32-545";
const char kAnotherUser[] = "S-1-5-21-1-2-3-1002";
// Holds no right to write, add entries or change the list, so granting it to Everyone must leave a
// folder private.
const ACCESS_MASK kReadOnly = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;

// Full access for the system and the administrators is part of a private folder: the first case
// expects no complaint about this list.
std::vector<AccessEntry> PrivateEntries() {
  return {{kSystem, true, FILE_ALL_ACCESS}, {kAdministrators, true, FILE_ALL_ACCESS}, {kUser, true, FILE_ALL_ACCESS}};
}

// Adds a single entry to a list that passes by itself, so a complaint can only come from that
// entry.
std::vector<AccessEntry> PrivateAnd(const AccessEntry& entry) {
  std::vector<AccessEntry> entries = PrivateEntries();
  entries.push_back(entry);
  return entries;
}

// Decides on records built by hand, with no real folder. A missing list differs from an empty one:
// on Windows the first lets everyone in, the second grants nobody anything.
TEST(FolderSecurity, OnlyAFolderOfTheCallerThatNoOneElseMayWriteIsTheirsAlone) {
  const Caller user{kUser, kUser};
  // The second identifier differs from the user's here, so a folder owned by kAdministrators
  // passes for this caller, while the same folder is refused for the plain user as another user's.
  const Caller elevated{kUser, kAdministrators};
  const struct {
    const char* label;
    FolderSecurity folder;
    Caller caller;
    // Empty when the folder is the caller's alone.
    std::string why;
  } cases[] = {
      {"the user's", {kUser, PrivateEntries()}, user, ""},
      {"made elevated", {kAdministrators, PrivateEntries()}, elevated, ""},
      {"made elevated, used not", {kAdministrators, PrivateEntries()}, user, "belongs to another user"},
      {"another user's", {kAnotherUser, PrivateEntries()}, user, "belongs to another user"},
      {"no owner told", {"", PrivateEntries()}, user, "belongs to another user"},
      {"no list", {kUser, std::nullopt}, user, "can be written by anyone"},
      {"empty list", {kUser, std::vector<AccessEntry>{}}, user, ""},
      {"others may read", {kUser, PrivateAnd({kEveryone, true, kReadOnly})}, user, ""},
      {"others are denied writing", {kUser, PrivateAnd({kEveryone, false, FILE_ALL_ACCESS})}, user, ""},
      {"Everyone may write", {kUser, PrivateAnd({kEveryone, true, FILE_ALL_ACCESS})}, user,
       "can be written by others"},
      {"Users may add files", {kUser, PrivateAnd({kUsers, true, FILE_ADD_FILE})}, user, "can be written by others"},
      {"Users may add folders", {kUser, PrivateAnd({kUsers, true, FILE_ADD_SUBDIRECTORY})}, user,
       "can be written by others"},
      {"another user may change the list", {kUser, PrivateAnd({kAnotherUser, true, WRITE_DAC})}, user,
       "can be written by others"},
      {"another user may write", {kUser, PrivateAnd({kAnotherUser, true, GENERIC_WRITE})}, user,
       "can be written by others"},
      {"an entry not read", {kUser, PrivateAnd({"", true, GENERIC_ALL})}, user, "can be written by others"},
  };
  for (const auto& c : cases) EXPECT_EQ(WhyNotTheCallersAlone(c.folder, c.caller), c.why) << c.label;
}

TEST(FolderSecurity, AFolderIsLookedAtAsItIs) {
  ScratchFolder scratch;
  const std::filesystem::path made = scratch.path() / L"made";
  ASSERT_TRUE(MakePrivateFolder(made));
  EXPECT_EQ(WhyFolderNotPrivate(made), "");
  EXPECT_EQ(WhyFolderNotWritable(made), "");
  // Making a folder that exists must fail, not take over what is there. The error code is read
  // straight after, before another system call can replace it.
  EXPECT_FALSE(MakePrivateFolder(made));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

  const std::filesystem::path open = scratch.path() / L"open";
  ASSERT_TRUE(MakePrivateFolder(open));
  // A protected list, which inherits nothing from the parent, with one entry: full access for
  // Everyone, passed on to files and folders inside.
  SetFolderRules(open, "D:P(A;OICI;FA;;;WD)");
  EXPECT_EQ(WhyFolderNotPrivate(open), "can be written by others");

  // The temporary stream closes at the end of this statement, so the file exists before it is
  // looked at.
  std::ofstream(scratch.path() / L"file") << "x";
  EXPECT_EQ(WhyFolderNotPrivate(scratch.path() / L"file"), "is not a folder");
  // rfind from position 0 can match only at the start, so this checks the prefix and leaves the
  // reason after it open.
  EXPECT_EQ(WhyFolderNotPrivate(scratch.path() / L"missing").rfind("cannot be looked at: ", 0), 0u);
}

}  // namespace
