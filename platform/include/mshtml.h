// The HTML document of the web-browser control, as far as the program uses it.
#pragma once
#include <oaidl.h>

struct IHTMLDocument2 : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE put_bgColor(VARIANT colour) = 0;
};
