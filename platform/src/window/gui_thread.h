// Work handed to the GUI thread from another thread of the process.
#pragma once

#include <functional>

namespace platform {

// Queues `work` to run on the GUI thread inside its next GetMessageA (or a
// modal loop's dispatch), waking the thread if it is waiting. Thread-safe.
void RunOnGuiThread(std::function<void()> work);

}  // namespace platform
