// The message queue: sent, posted and quit messages, timers, and work handed
// over from other threads.
#include <chrono>
#include <thread>

#include "window/gui_thread.h"
#include "window_fixture.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST_F(WindowTest, SendMessageRunsTheProcedureBeforeReturning) {
  HWND window = CreateTopLevel("sent");
  // A value returned by the handler becomes the result of SendMessageA; nullopt leaves the message
  // to its usual processing. Here 21 comes back as 42.
  g_handler = [](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_USER + 7) return static_cast<LRESULT>(wParam * 2);
    return std::nullopt;
  };
  EXPECT_EQ(SendMessageA(window, WM_USER + 7, 21, 0), 42);
  EXPECT_EQ(ReceivedOf(WM_USER + 7).size(), 1u);
}

TEST_F(WindowTest, SendMessageToNullOrDestroyedWindowDoesNothing) {
  HWND window = CreateTopLevel("gone");
  DestroyWindow(window);
  // Drops what creation and destruction recorded, so an empty list afterwards proves that neither
  // send reached a procedure.
  g_received.clear();
  EXPECT_EQ(SendMessageA(nullptr, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")), 0);
  EXPECT_EQ(SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x")), 0);
  EXPECT_TRUE(g_received.empty());
  EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
}

TEST_F(WindowTest, PostedMessagesWaitForTheLoopInOrderAndQuitComesAfterThem) {
  HWND window = CreateTopLevel("posted");
  g_received.clear();
  EXPECT_TRUE(PostMessageA(window, WM_USER + 1, 1, 0));
  EXPECT_TRUE(PostMessageA(window, WM_USER + 2, 2, 0));
  PostQuitMessage(5);
  EXPECT_TRUE(g_received.empty());

  MSG msg;
  std::vector<UINT> seen;
  BOOL result;
  // GetMessageA returns 0 for WM_QUIT, which ends the loop with that message still in msg. The
  // limit of five rounds stops the test if the quit message never comes.
  for (int i = 0; i < 5 && (result = GetMessageA(&msg, nullptr, 0, 0)); ++i) {
    seen.push_back(msg.message);
    DispatchMessageA(&msg);
  }
  EXPECT_EQ(result, FALSE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 5u);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
  EXPECT_EQ(ReceivedOf(WM_USER + 2).size(), 1u);
}

TEST_F(WindowTest, TimerTicksOnlyWhenTheQueueIsEmptyAndNeverPilesUp) {
  HWND window = CreateTopLevel("timer");
  ASSERT_EQ(SetTimer(window, 1, 20, nullptr), 1u);
  // About seven periods of 20 ms go by here, yet they may leave just one tick waiting.
  std::this_thread::sleep_for(150ms);  // several periods pass without a loop
  PostMessageA(window, WM_USER, 0, 0);

  MSG msg;
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));  // posted messages first
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(msg.hwnd, window);
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_EQ(msg.lParam, 0);
  const Clock::time_point first = Clock::now();

  // The missed periods are not made up: the next tick waits for its period.
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  // The clock is read after the first tick has been received, so the measured gap can be a little
  // shorter than the period. The limit of 15 ms allows for that.
  EXPECT_GE(Clock::now() - first, 15ms);

  EXPECT_TRUE(KillTimer(window, 1));
  EXPECT_FALSE(KillTimer(window, 1));
}

// As Win32 flushes them: a message left for a destroyed window would reach
// whatever the loop serves next.
TEST_F(WindowTest, TimersAndPostedMessagesOfADestroyedWindowGoWithIt) {
  HWND window = CreateTopLevel("timer");
  HWND other = CreateTopLevel("other");
  // The doomed window's timer is the faster one, and its posted message would come ahead of both
  // timers. If either survived, it would be received before the other window's tick.
  SetTimer(window, 1, 10, nullptr);
  SetTimer(other, 2, 30, nullptr);
  ASSERT_TRUE(PostMessageA(window, WM_USER + 6, 0, 0));
  DestroyWindow(window);
  MSG msg;
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.hwnd, other);
  EXPECT_EQ(msg.wParam, 2u);
}

TEST_F(WindowTest, WorkFromAnotherThreadWakesAWaitingLoop) {
  HWND window = CreateTopLevel("woken");
  std::thread other([window] {
    // The pause gives the main thread time to block in GetMessageA with an empty queue, so the
    // handed-over work has to wake it.
    std::this_thread::sleep_for(50ms);
    platform::RunOnGuiThread([window] { PostMessageA(window, WM_USER + 3, 0, 0); });
  });
  MSG msg;
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  other.join();
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 3));
}

// A window gone before the GUI thread takes the message over gets nothing.
TEST_F(WindowTest, AnotherThreadPostsToTheLoop) {
  HWND window = CreateTopLevel("posted to");
  HWND gone = CreateTopLevel("gone");
  std::thread other([&] {
    std::this_thread::sleep_for(50ms);
    // From another thread the post reports success even though the window is already destroyed,
    // unlike the FALSE a post on the GUI thread gives. It is sent first, so a wrong delivery would
    // be the first message received.
    EXPECT_TRUE(PostMessageA(gone, WM_USER + 4, 0, 0));
    EXPECT_TRUE(PostMessageA(window, WM_USER + 5, 7, 8));
  });
  DestroyWindow(gone);
  MSG msg;
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  other.join();
  EXPECT_EQ(msg.hwnd, window);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 5));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_EQ(msg.lParam, 8);
}
