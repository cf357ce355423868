#include "window/message_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "present/presenter.h"
#include "window/gui_thread.h"
#include "window/window_manager.h"

namespace platform {
namespace {

// Win32 does not let a timer run faster than this.
constexpr UINT kMinimumTimerPeriod = 10;

struct Timer {
  HWND window;
  UINT_PTR id;
  Clock::duration period;
  Clock::time_point due;
};

// Filled from any thread under `lock`; the rest belongs to the GUI thread.
struct Queue {
  std::mutex lock;
  std::deque<MSG> posted;
  std::deque<std::function<void()>> work;
  int wakeFd = -1;

  std::optional<int> quitCode;
  std::vector<Timer> timers;

  Queue() {
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) throw std::runtime_error("cannot create the message queue's wake-up event");
  }
};

Queue& TheQueue() {
  static Queue s_queue;
  return s_queue;
}

void Wake(Queue& queue) {
  const uint64_t one = 1;
  // A full counter already means "awake"; nothing is lost if the write fails.
  [[maybe_unused]] ssize_t written = write(queue.wakeFd, &one, sizeof one);
}

DWORD MessageTime() {
  using namespace std::chrono;
  return static_cast<DWORD>(duration_cast<milliseconds>(Clock::now().time_since_epoch()).count());
}

// Runs the work handed over by other threads; false when there was none.
bool RunHandedOverWork(Queue& queue) {
  std::deque<std::function<void()>> work;
  {
    std::lock_guard guard(queue.lock);
    work.swap(queue.work);
  }
  for (auto& item : work) item();
  return !work.empty();
}

bool TakePosted(Queue& queue, MSG& msg) {
  std::lock_guard guard(queue.lock);
  if (queue.posted.empty()) return false;
  msg = queue.posted.front();
  queue.posted.pop_front();
  return true;
}

// A due timer makes one WM_TIMER; ticks that were missed are not made up.
bool TakeDueTimer(Queue& queue, MSG& msg) {
  auto next = std::min_element(queue.timers.begin(), queue.timers.end(),
                               [](const Timer& a, const Timer& b) { return a.due < b.due; });
  const Clock::time_point now = Clock::now();
  if (next == queue.timers.end() || next->due > now) return false;
  next->due += next->period;
  if (next->due <= now) next->due = now + next->period;
  msg = MSG{next->window, WM_TIMER, next->id, 0, MessageTime(), {}};
  return true;
}

std::optional<Clock::time_point> NextTimerDue(const Queue& queue) {
  std::optional<Clock::time_point> due;
  for (const Timer& timer : queue.timers)
    if (!due || timer.due < *due) due = timer.due;
  return due;
}

void DrainWake(Queue& queue) {
  uint64_t count;
  [[maybe_unused]] ssize_t got = read(queue.wakeFd, &count, sizeof count);
}

}  // namespace

Fetched FetchMessage(MSG& msg, const std::function<bool()>& interrupted) {
  Queue& queue = TheQueue();
  for (;;) {
    DrainWake(queue);
    RunHandedOverWork(queue);
    if (interrupted && interrupted()) return Fetched::Interrupted;
    if (TakePosted(queue, msg)) return Fetched::Message;
    if (queue.quitCode) {
      msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(*queue.quitCode), 0, MessageTime(), {}};
      queue.quitCode.reset();
      return Fetched::Quit;
    }
    if (TakeDueTimer(queue, msg)) return Fetched::Message;
    CurrentPresenter().WaitForEvents(queue.wakeFd, NextTimerDue(queue));
  }
}

void ForgetWindowMessages(HWND window) {
  Queue& queue = TheQueue();
  std::erase_if(queue.timers, [window](const Timer& timer) { return timer.window == window; });
  std::lock_guard guard(queue.lock);
  std::erase_if(queue.posted, [window](const MSG& msg) { return msg.hwnd == window; });
}

bool OnGuiThread() { return gettid() == getpid(); }

void RunOnGuiThread(std::function<void()> work) {
  Queue& queue = TheQueue();
  {
    std::lock_guard guard(queue.lock);
    queue.work.push_back(std::move(work));
  }
  Wake(queue);
}

}  // namespace platform

using platform::TheQueue;

// Any thread may post. The window table belongs to the GUI thread, so a
// post from another thread is handed over and the window checked there: a
// window gone by then gets nothing, as a message left in a destroyed
// window's queue.
BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!platform::OnGuiThread()) {
    platform::RunOnGuiThread([=] { PostMessageA(window, message, wParam, lParam); });
    return TRUE;
  }
  if (window != nullptr && platform::FindWindowData(window) == nullptr) return FALSE;
  auto& queue = TheQueue();
  {
    std::lock_guard guard(queue.lock);
    queue.posted.push_back(MSG{window, message, wParam, lParam, platform::MessageTime(), {}});
  }
  platform::Wake(queue);
  return TRUE;
}

LRESULT WINAPI SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  platform::Window* window = platform::FindWindowData(handle);
  if (window == nullptr) return 0;
  return window->proc(handle, message, wParam, lParam);
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND, UINT, UINT) {
  // The program reads every message of the thread: no window or range filter.
  return platform::FetchMessage(*msg, nullptr) == platform::Fetched::Quit ? FALSE : TRUE;
}

BOOL WINAPI TranslateMessage(const MSG*) {
  // No keyboard input reaches the windows, so there is nothing to translate.
  return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  if (msg == nullptr) return 0;
  return SendMessageA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

VOID WINAPI PostQuitMessage(int exitCode) {
  TheQueue().quitCode = exitCode;
  platform::Wake(TheQueue());
}

UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC) {
  // The program's timers have no procedure: ticks arrive as WM_TIMER.
  if (platform::FindWindowData(window) == nullptr) return 0;
  const auto period = std::chrono::milliseconds(std::max(elapse, platform::kMinimumTimerPeriod));
  KillTimer(window, id);
  TheQueue().timers.push_back({window, id, period, platform::Clock::now() + period});
  return id;
}

BOOL WINAPI KillTimer(HWND window, UINT_PTR id) {
  return std::erase_if(TheQueue().timers, [&](const platform::Timer& timer) {
           return timer.window == window && timer.id == id;
         }) > 0;
}
