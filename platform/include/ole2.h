// OLE: COM and Automation for a container of embedded objects.
#pragma once
#include <objbase.h>
#include <objidl.h>
#include <oleauto.h>
#include <oleidl.h>

#define OLEIVERB_SHOW (-1)

// Tells an object that it is embedded in a container, through its
// IRunnableObject; an object without one has nothing to be told (S_OK).
HRESULT WINAPI OleSetContainedObject(LPUNKNOWN object, BOOL contained);
