// Another program may hold a file for a moment without sharing it for
// writing or deleting (a media player, a virus scanner looking at a file
// that changed): what fails for that is tried again, and fails only when the
// file stays held.
#pragma once

#include <functional>

// Calls `attempt` until it returns true or fails (false, the reason in the
// last error) for another reason than a sharing or lock violation: again
// after 50 ms, twice as long each time, about 3 s in all. False with the
// last attempt's error in the last error when the file stays held. With
// `deniedWhileHeld`, access denied counts as held too: replacing a file
// another program holds open is refused so.
bool RetryWhileHeld(const std::function<bool()>& attempt, bool deniedWhileHeld = false);
