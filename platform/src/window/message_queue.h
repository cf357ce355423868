// The GUI thread's message queue: posted messages, the quit request, timers
// and work handed over from other threads.
#pragma once

#include <windows.h>

#include <functional>

namespace platform {

enum class Fetched { Message, Quit, Interrupted };

// Takes the next message for the thread, waiting through the presenter while
// there is none. Posted messages come first, then the quit request, then a
// due timer. Returns Interrupted without a message as soon as `interrupted`
// (checked before every wait and after every piece of handed-over work) is
// true.
Fetched FetchMessage(MSG& msg, const std::function<bool()>& interrupted);

// Forgets the timers of a destroyed window and the messages posted to it,
// as Win32 flushes them from the thread's queue.
void ForgetWindowMessages(HWND window);

}  // namespace platform
