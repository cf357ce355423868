// Connection points: how an object's events reach a sink of its host.
#pragma once
#include <unknwn.h>

DEFINE_GUID(IID_IConnectionPointContainer, 0xB196B284, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34,
            0x1D, 0x07);
DEFINE_GUID(IID_IConnectionPoint, 0xB196B286, 0xBAB4, 0x101A, 0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07);

// FindConnectionPoint: the object raises no events of that kind.
#define CONNECT_E_NOCONNECTION ((HRESULT)0x80040200L)

struct IConnectionPoint : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) = 0;
};

// FindConnectionPoint: the object raises no events of that kind.
#define CONNECT_E_NOCONNECTION ((HRESULT)0x80040200L)

struct IConnectionPointContainer : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) = 0;
};
