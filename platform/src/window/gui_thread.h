// Work handed to the GUI thread from another thread of the process.
#pragma once

#include <functional>

namespace platform {

// The GUI thread is the process's first thread, the one WinMain runs on.
bool OnGuiThread();

// Queues `work` to run on the GUI thread inside its next GetMessageA (or a
// modal loop's dispatch), waking the thread if it is waiting. Thread-safe.
void RunOnGuiThread(std::function<void()> work);

}  // namespace platform
