/*
 * Turns a system colour into HTML colour text and sets it as the loaded document's background.
 */
#include "page_colour.h"

#include "ansi_text.h"
#include "webform.h"

#include <mshtml.h>
#include <oleauto.h>

#include <cstdio>

std::string FormatPageColour(COLORREF colour) {
  // Seven characters and the NUL fit exactly: RGB(212, 208, 200) gives "#d4d0c8".
  char text[8];
  std::snprintf(text, sizeof(text), "#%02x%02x%02x", GetRValue(colour), GetGValue(colour), GetBValue(colour));
  return text;
}

void ApplyPageColour(HWND webView) {
  VARIANT colour;
  VariantInit(&colour);
  colour.vt = VT_BSTR;
  colour.bstrVal = AnsiToBstr(FormatPageColour(GetSysColor(COLOR_BTNFACE)).c_str());

  // The reference received here is released below.
  auto* document = reinterpret_cast<IHTMLDocument2*>(SendMessageA(webView, WEBFM_GETDOCUMENT, 0, 0));
  if (document) {
    document->put_bgColor(colour);
    document->Release();
  }
  SysFreeString(colour.bstrVal);
}
