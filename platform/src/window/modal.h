// Modal prompts: the presenter asks, and the GUI thread keeps dispatching its
// queued and timer messages until the answer is there.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace platform {

// Asks for a folder with `title` as the prompt, owned by `owner` (disabled
// meanwhile). An absolute path of an existing folder, or nothing when the
// user cancelled, the owner was destroyed or the thread is quitting.
std::optional<std::string> BrowseForFolder(HWND owner, const std::string& title);

}  // namespace platform

namespace platform {

// The button a message box of this type answers with when it ends without
// the user's choice (end of input, owner destroyed): No for a question, else OK.
int UnansweredButton(UINT type);

}  // namespace platform
