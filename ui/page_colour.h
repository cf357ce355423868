#pragma once

#include <windows.h>

#include <string>

// A colour as page text: "#rrggbb" with lower-case digits.
std::string FormatPageColour(COLORREF colour);

// Gives the web view's current page the button-face background, if it has one.
void ApplyPageColour(HWND webView);
