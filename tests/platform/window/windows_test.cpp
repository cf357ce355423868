// Windows: creation, destruction order, default processing, window data.
#include <algorithm>

#include "window_fixture.h"

// The class is registered as "TestWindow" and created as "testwindow", so this also relies on
// class names ignoring case.
TEST_F(WindowTest, CreationSendsCreateWithTheArgumentsThenSize) {
  int marker = 0;
  CREATESTRUCTA create{};
  std::string name;
  // The lambda holds references to locals of the test. That works because TearDown clears
  // g_handler before it destroys the windows left over, so no later message reaches it.
  g_handler = [&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
    if (message == WM_CREATE) {
      // The structure and the name it points to are the caller's and are promised only during the
      // message, so both are copied for the checks below.
      create = *reinterpret_cast<const CREATESTRUCTA*>(lParam);
      name = create.lpszName;
    }
    return std::nullopt;
  };
  HWND window = CreateWindowExA(WS_EX_WINDOWEDGE, "testwindow", "Title", WS_SYSMENU, 10, 20, 300,
                                200, nullptr, nullptr, nullptr, &marker);
  ASSERT_NE(window, nullptr);
  ASSERT_GE(g_received.size(), 2u);
  EXPECT_EQ(g_received[0].message, static_cast<UINT>(WM_CREATE));
  EXPECT_EQ(create.lpCreateParams, &marker);
  EXPECT_EQ(create.style, static_cast<LONG>(WS_SYSMENU));
  EXPECT_EQ(create.dwExStyle, static_cast<DWORD>(WS_EX_WINDOWEDGE));
  EXPECT_EQ(name, "Title");
  EXPECT_EQ(create.cx, 300);
  // WM_SIZE carries the client size, not the window size: 294 wide in the low word and 175 high in
  // the high word.
  EXPECT_EQ(g_received[1].message, static_cast<UINT>(WM_SIZE));
  // The caption and the 3-pixel dialog frame surround the client area.
  EXPECT_EQ(g_received[1].lParam, MAKELPARAM(300 - 6, 200 - 6 - 19));
}

TEST_F(WindowTest, CreateReturningMinusOneAbortsCreation) {
  g_handler = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_CREATE) return -1;
    return std::nullopt;
  };
  // The caller gets no handle for a refused window, so the checks below take it from the recorded
  // WM_DESTROY. That message arrives once, and afterwards neither the window's data nor its place
  // in the top-level list remains.
  EXPECT_EQ(CreateTopLevel("refused"), nullptr);
  ASSERT_EQ(ReceivedOf(WM_DESTROY).size(), 1u);
  EXPECT_EQ(platform::FindWindowData(ReceivedOf(WM_DESTROY)[0].window), nullptr);
  EXPECT_TRUE(platform::TopLevelWindows().empty());
}

TEST_F(WindowTest, CreationFailsForUnknownClassOrChildWithoutParent) {
  EXPECT_EQ(
      CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  // "static" is a known class, so the missing parent is what makes this call fail.
  EXPECT_EQ(
      CreateWindowExA(0, "static", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
      nullptr);
}

// Registered classes outlive a test, since the fixture does not unregister them. "Twice" must
// therefore be a name no other test registers, or the first call here would fail.
TEST_F(WindowTest, RegisteringAClassTwiceOrWithAWrongSizeFails) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = RecordingProc;
  windowClass.lpszClassName = "Twice";
  EXPECT_NE(RegisterClassExA(&windowClass), 0);
  EXPECT_EQ(RegisterClassExA(&windowClass), 0);
  // A fresh name, so that the size and not a duplicate is the reason for the failure.
  windowClass.lpszClassName = "WrongSize";
  windowClass.cbSize = 48;
  EXPECT_EQ(RegisterClassExA(&windowClass), 0);
}

// Hidden first, owned windows before their owner, then WM_DESTROY to the
// window and after it to its children, depth first.
TEST_F(WindowTest, DestroyWindowHidesAndDestroysOwnedWindowsThenTheTree) {
  HWND main = CreateTopLevel("main", WS_SYSMENU | WS_VISIBLE);
  HWND panel = CreateChild(main, kTestClass, "panel", WS_VISIBLE);
  HWND inner = CreateChild(panel, kTestClass, "inner", WS_VISIBLE);
  HWND label = CreateChild(main, kTestClass, "label", WS_VISIBLE);
  // Without WS_CHILD the window passed as parent becomes the owner, so this one is destroyed
  // before main and not as part of its tree.
  HWND owned = CreateTopLevel("owned", WS_POPUP | WS_VISIBLE, main);
  std::vector<std::string> order;
  g_handler = [&](HWND window, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (message == WM_DESTROY) {
      // The window's data must still be found while WM_DESTROY is delivered; the pointer is used
      // without a check.
      const platform::Window* data = platform::FindWindowData(window);
      order.push_back(data->text);
      if (window == main) {
        EXPECT_FALSE(data->style & WS_VISIBLE);
      }
    }
    return std::nullopt;
  };

  EXPECT_TRUE(DestroyWindow(main));
  // "inner" comes before "label" because panel's subtree is finished before main's next child.
  EXPECT_EQ(order, (std::vector<std::string>{"owned", "main", "panel", "inner", "label"}));
  for (HWND gone : {main, panel, inner, label, owned}) {
    EXPECT_EQ(platform::FindWindowData(gone), nullptr);
    // A stale handle reads as 0 instead of failing hard, and destroying it again returns FALSE.
    EXPECT_EQ(GetWindowLongPtrA(gone, GWLP_USERDATA), 0);
  }
  EXPECT_FALSE(DestroyWindow(main));
}

TEST_F(WindowTest, DefaultProcessingClosesAndKeepsText) {
  HWND window = CreateTopLevel("before");
  EXPECT_TRUE(SetWindowTextA(window, "after"));
  char text[16];
  EXPECT_EQ(SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)), 5);
  EXPECT_STREQ(text, "after");
  // The size counts the terminating null but the result does not: room for 3 gives "af" and
  // returns 2.
  EXPECT_EQ(SendMessageA(window, WM_GETTEXT, 3, reinterpret_cast<LPARAM>(text)), 2);
  EXPECT_STREQ(text, "af");
  EXPECT_EQ(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0), 5);

  // No handler is set, so RecordingProc passes WM_CLOSE to DefWindowProcA, which destroys the
  // window.
  SendMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(ReceivedOf(WM_DESTROY, window).size(), 1u);
  EXPECT_EQ(platform::FindWindowData(window), nullptr);
}

TEST_F(WindowTest, WindowDataHoldsStyleIdAndAPointer) {
  HWND window = CreateTopLevel("data");
  HWND child = CreateChild(window, "static", "", WS_VISIBLE, 1001);
  EXPECT_EQ(GetWindowLongA(child, GWL_ID), 1001);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE)),
            static_cast<DWORD>(WS_CHILD | WS_VISIBLE));

  int object = 0;
  const LONG_PTR pointer = reinterpret_cast<LONG_PTR>(&object);
  // The setter returns the former value, which is 0 for a new window. The pointer needs the
  // LONG_PTR calls, as a LONG would cut it on 64-bit.
  EXPECT_EQ(SetWindowLongPtrA(child, GWLP_USERDATA, pointer), 0);
  EXPECT_EQ(GetWindowLongPtrA(child, GWLP_USERDATA), pointer);

  const LONG style = WS_CHILD | WS_VISIBLE | WS_VSCROLL;
  SetWindowLongA(child, GWL_STYLE, style);
  // The returned style still has WS_VSCROLL, which shows that the call before it took effect.
  EXPECT_EQ(SetWindowLongA(child, GWL_STYLE, style & ~WS_VSCROLL), style);
  EXPECT_EQ(GetWindowLongA(child, GWL_STYLE), style & ~WS_VSCROLL);
}

TEST_F(WindowTest, ParentsItemsAndFinding) {
  HWND main = CreateTopLevel("Quillow - a");
  HWND popup = CreateTopLevel("popup", WS_POPUP | WS_CAPTION, main);
  HWND item = CreateChild(popup, "button", "OK", WS_VISIBLE, IDOK);
  EXPECT_EQ(GetParent(item), popup);
  // GetParent gives the parent of a child but the owner of a popup, and null for a top-level
  // window without an owner.
  EXPECT_EQ(GetParent(popup), main);
  EXPECT_EQ(GetParent(main), nullptr);
  EXPECT_EQ(GetDlgItem(popup, IDOK), item);
  EXPECT_EQ(GetDlgItem(popup, 2), nullptr);

  // Class and title must both match; the class ignores case. The two lookups below each get one of
  // them wrong.
  EXPECT_EQ(FindWindowA("TESTWINDOW", "Quillow - a"), main);
  EXPECT_EQ(FindWindowA(kTestClass, "Quillow - b"), nullptr);
  EXPECT_EQ(FindWindowA("static", "Quillow - a"), nullptr);
}

TEST_F(WindowTest, ShowWindowReportsTheFormerVisibilityAndUpdateDraws) {
  HWND window = CreateTopLevel("shown");
  HWND label = CreateChild(window, "static", "File:", WS_VISIBLE);
  // The result tells whether the window was visible before the call, not whether the call worked:
  // FALSE for the first show, TRUE for the second.
  EXPECT_FALSE(ShowWindow(window, SW_SHOWDEFAULT));
  EXPECT_TRUE(ShowWindow(window, SW_SHOW));
  EXPECT_TRUE(UpdateWindow(window));
  EXPECT_EQ(presenter->LastFrame(window), (std::vector<std::string>{"shown", "File:"}));
  EXPECT_TRUE(ShowWindow(label, SW_HIDE));
  // Asking for a child, even a hidden one, raises the top-level window that contains it.
  EXPECT_TRUE(SetForegroundWindow(label));
  EXPECT_EQ(presenter->Raised(), std::vector<HWND>{window});
}

TEST_F(WindowTest, SystemValuesOfTheClassicLook) {
  EXPECT_EQ(GetSystemMetrics(SM_CXDLGFRAME), 3);
  EXPECT_EQ(GetSystemMetrics(SM_CYDLGFRAME), 3);
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 19);
  EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 19);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ((std::vector<int>{GetRValue(face), GetGValue(face), GetBValue(face)}),
            (std::vector<int>{212, 208, 200}));
  // The work area comes from the presenter, not from a constant. `area` starts zeroed, so 30 and
  // 1280 can only have come from here.
  presenter->workArea = RECT{0, 30, 1280, 1024};
  RECT area{};
  EXPECT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
  EXPECT_EQ(area.top, 30);
  EXPECT_EQ(area.right, 1280);
  EXPECT_NE(LoadIconA(nullptr, IDI_APPLICATION), nullptr);
  EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
}
