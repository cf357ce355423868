#include <windows.h>

#include <gtest/gtest.h>

// The program relies on Win32 widths: a pointer kept in window data, message
// parameters that carry handles, 32-bit counters and sizes.
TEST(Types, HaveWin32Widths) {
  EXPECT_EQ(sizeof(DWORD), 4u);
  EXPECT_EQ(sizeof(LONG), 4u);
  EXPECT_EQ(sizeof(UINT), 4u);
  EXPECT_EQ(sizeof(WORD), 2u);
  EXPECT_EQ(sizeof(WCHAR), 2u);
  EXPECT_EQ(sizeof(WPARAM), sizeof(void*));
  EXPECT_EQ(sizeof(LPARAM), sizeof(void*));
  EXPECT_EQ(sizeof(LRESULT), sizeof(void*));
  EXPECT_EQ(sizeof(LONG_PTR), sizeof(void*));
  EXPECT_EQ(HIWORD(MAKELONG(1001, 3)), 3);
  EXPECT_EQ(LOWORD(MAKELONG(1001, 3)), 1001);
}
