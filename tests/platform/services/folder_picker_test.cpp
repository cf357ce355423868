/*
 * Drives the folder dialog with scripted answers instead of a user. Each pick installs a test
 * presenter, gives it the answer, opens the dialog and turns the returned item list into a path.
 * The tests then compare that path and the display name the dialog wrote into the caller's buffer.
 */
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "present/test/test_presenter.h"

namespace {

struct Picked {
  std::optional<std::string> path;
  std::string displayName;
};

Picked Pick(std::optional<std::string> answer) {
  platform::TestPresenter& presenter = platform::InstallTestPresenter();
  presenter.ScriptFolderAnswer(answer);
  // Zeroed, so that a cancelled dialog which leaves the buffer alone reads back as an empty name.
  char buffer[MAX_PATH] = {};
  BROWSEINFOA info{};
  info.pszDisplayName = buffer;
  info.lpszTitle = "Please choose a destination";
  info.ulFlags = BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE list = SHBrowseForFolderA(&info);
  // Comparing with a list of one also shows that the dialog asked exactly once.
  EXPECT_EQ(presenter.FolderPrompts(), std::vector<std::string>{"Please choose a destination"});
  Picked picked{std::nullopt, buffer};
  if (list == nullptr) return picked;
  char path[MAX_PATH];
  if (SHGetPathFromIDListA(list, path)) picked.path = path;
  // The caller owns the returned list and frees it once the path has been copied out.
  CoTaskMemFree(list);
  return picked;
}

TEST(FolderPicker, GivesThePathAndTheFolderName) {
  // A trailing separator stays in the path but not in the display name, and the root, which has no
  // last component, is shown as "/".
  const struct {
    const char* label;
    std::string answer, displayName;
  } cases[] = {
      {"folder", "/tmp/Downloads", "Downloads"},
      {"trailing separator", "/tmp/Downloads/", "Downloads"},
      {"root", "/", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Picked picked = Pick(c.answer);
    EXPECT_EQ(picked.path, c.answer);
    EXPECT_EQ(picked.displayName, c.displayName);
  }
}

TEST(FolderPicker, CancelGivesNoItem) {
  Picked picked = Pick(std::nullopt);
  EXPECT_FALSE(picked.path);
  EXPECT_EQ(picked.displayName, "") << "the buffer is left alone";
}

}  // namespace
