// Message boxes and the folder prompt: modal for their owner while the
// thread's messages keep being dispatched.
#include "window/modal.h"

#include "window_fixture.h"

namespace {

// Counts WM_TIMER and answers the open box with `button` at the third tick.
struct TickingAnswer {
  platform::TestPresenter* presenter;
  int button;
  int ticks = 0;
  bool ownerEnabledDuringBox = true;

  // Runs inside the box's own message loop, since that is what dispatches the timer. Messages
  // other than WM_TIMER return nullopt and keep their usual handling.
  std::optional<LRESULT> operator()(HWND window, UINT message, WPARAM, LPARAM) {
    if (message != WM_TIMER) return std::nullopt;
    if (++ticks == 3 && presenter->PromptOpen()) {
      // The owner's state has to be read before the answer, because the owner is enabled again
      // once the box ends.
      ownerEnabledDuringBox = platform::IsEnabledForInput(window);
      presenter->AnswerMessageBox(button);
    }
    return 0;
  }
};

}  // namespace

TEST_F(WindowTest, TimerAndPostedMessagesKeepArrivingWhileAMessageBoxIsOpen) {
  HWND main = CreateTopLevel("main", WS_SYSMENU | WS_VISIBLE);
  SetTimer(main, 1, 10, nullptr);
  PostMessageA(main, WM_USER, 0, 0);
  TickingAnswer answer{presenter, IDYES};
  // std::ref makes the handler count in this local object; a copy would leave answer.ticks at 0
  // for the checks below.
  g_handler = std::ref(answer);

  EXPECT_EQ(MessageBoxA(main, "Continue?", "Insufficient disk space!", MB_YESNO | MB_ICONERROR),
            IDYES);
  // The third tick answers the box, and no further tick is dispatched before MessageBoxA returns.
  EXPECT_EQ(answer.ticks, 3);
  EXPECT_FALSE(answer.ownerEnabledDuringBox);
  EXPECT_EQ(ReceivedOf(WM_USER).size(), 1u);
  EXPECT_TRUE(platform::IsEnabledForInput(main));
  ASSERT_EQ(presenter->MessageBoxes().size(), 1u);
  const platform::TestPresenter::ShownMessageBox& shown = presenter->MessageBoxes()[0];
  EXPECT_EQ(shown.box.caption, "Insufficient disk space!");
  EXPECT_EQ(shown.box.text, "Continue?");
  EXPECT_EQ(shown.box.type, static_cast<UINT>(MB_YESNO | MB_ICONERROR));
  EXPECT_FALSE(shown.ownerEnabled);
}

TEST_F(WindowTest, AMessageBoxWhoseOwnerIsDestroyedEndsUnanswered) {
  HWND main = CreateTopLevel("main", WS_SYSMENU | WS_VISIBLE);
  PostMessageA(main, WM_CLOSE, 0, 0);  // a close request from outside
  // The queued WM_CLOSE is dispatched by the box's loop and destroys the owner. A yes/no box that
  // loses its owner this way reports IDNO.
  EXPECT_EQ(MessageBoxA(main, "Continue?", "Question", MB_YESNO), IDNO);
  EXPECT_EQ(platform::FindWindowData(main), nullptr);
  EXPECT_EQ(presenter->CancelledPrompts(), 1);
  EXPECT_FALSE(presenter->PromptOpen());
}

TEST_F(WindowTest, AQuitRequestEndsAMessageBoxAndReachesTheOuterLoop) {
  HWND main = CreateTopLevel("main", WS_SYSMENU | WS_VISIBLE);
  g_handler = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_USER) PostQuitMessage(3);
    return std::nullopt;
  };
  PostMessageA(main, WM_USER, 0, 0);
  // The WM_USER posted above makes the handler ask to quit while the box is open. The box then
  // ends with IDOK, and the quit message is still there for the next GetMessageA, with its exit
  // code 3.
  EXPECT_EQ(MessageBoxA(main, "Done", "Download complete!", MB_OK | MB_ICONINFORMATION), IDOK);
  EXPECT_TRUE(platform::IsEnabledForInput(main));
  MSG msg;
  EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(WindowTest, ScriptedAnswersAndTheDefaultCaption) {
  // The answer is set up before the box opens, so no message has to arrive to close it.
  presenter->ScriptMessageBoxAnswer(IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "File is corrupted!", nullptr, MB_ICONERROR), IDOK);
  EXPECT_EQ(presenter->MessageBoxes().at(0).box.caption, "Error");
  EXPECT_EQ(presenter->MessageBoxes().at(0).box.owner, nullptr);
}

TEST_F(WindowTest, FolderPromptDisablesItsOwnerAndGivesTheAnswer) {
  HWND main = CreateTopLevel("main", WS_SYSMENU | WS_VISIBLE);
  bool ownerEnabled = true;
  // The prompt is answered from within its own message loop, after the owner's state has been
  // noted. ownerEnabled starts as true, so the check below fails if this handler never runs.
  g_handler = [&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message != WM_USER) return std::nullopt;
    ownerEnabled = platform::IsEnabledForInput(window);
    presenter->AnswerFolder("/tmp");
    return 0;
  };
  PostMessageA(main, WM_USER, 0, 0);
  EXPECT_EQ(platform::BrowseForFolder(main, "Choose a folder"), std::optional<std::string>("/tmp"));
  EXPECT_FALSE(ownerEnabled);
  EXPECT_TRUE(platform::IsEnabledForInput(main));
  EXPECT_EQ(presenter->FolderPrompts(), std::vector<std::string>{"Choose a folder"});

  // A scripted nullopt stands for a cancelled prompt and comes back to the caller as an empty
  // result.
  presenter->ScriptFolderAnswer(std::nullopt);
  EXPECT_EQ(platform::BrowseForFolder(main, "Again"), std::nullopt);
}
