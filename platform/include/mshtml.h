// The HTML document of the web-browser control, as far as the program uses it.
#pragma once
#include <oaidl.h>

DEFINE_GUID(IID_IHTMLDocument2, 0x332C4425, 0x26CB, 0x11D0, 0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19);
DEFINE_GUID(IID_IHTMLElementCollection, 0x3050F21F, 0x98B5, 0x11CF, 0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE,
            0x0B);
DEFINE_GUID(IID_IHTMLElement, 0x3050F1FF, 0x98B5, 0x11CF, 0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B);

struct IHTMLElement : public IDispatch {};

struct IHTMLElementCollection : public IDispatch {
  // The element whose name or id is `name` (a VT_BSTR); `index` empty.
  virtual HRESULT STDMETHODCALLTYPE item(VARIANT name, VARIANT index, IDispatch** element) = 0;
};

struct IHTMLDocument2 : public IDispatch {
  virtual HRESULT STDMETHODCALLTYPE get_all(IHTMLElementCollection** all) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_bgColor(VARIANT colour) = 0;
};
