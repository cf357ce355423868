// Shell: the folder picker, item lists and special folders.
#pragma once
#include <windef.h>
#include <objbase.h>

// An item list names a shell item; this layer's items are file-system
// folders. Allocated with CoTaskMemAlloc, freed by the caller with
// CoTaskMemFree.
typedef struct _ITEMIDLIST ITEMIDLIST;
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;

typedef int(CALLBACK* BFFCALLBACK)(HWND window, UINT message, LPARAM lParam, LPARAM data);

typedef struct _browseinfoA {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPSTR pszDisplayName;  // MAX_PATH characters, receives the chosen folder's name
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
} BROWSEINFOA, *LPBROWSEINFOA;

#define BIF_NEWDIALOGSTYLE 0x00000040

#define CSIDL_APPDATA 0x001a

// Modal folder picker owned by hwndOwner; null when cancelled.
PIDLIST_ABSOLUTE WINAPI SHBrowseForFolderA(LPBROWSEINFOA browseInfo);
// `path` holds MAX_PATH characters.
BOOL WINAPI SHGetPathFromIDListA(PCIDLIST_ABSOLUTE itemList, LPSTR path);
typedef int GPFIDL_FLAGS;
#define GPFIDL_DEFAULT 0x0
// `path` holds `pathLength` UTF-16 units: a path as long as the system takes.
BOOL WINAPI SHGetPathFromIDListEx(PCIDLIST_ABSOLUTE itemList, LPWSTR path, DWORD pathLength, GPFIDL_FLAGS options);
HRESULT WINAPI SHGetSpecialFolderLocation(HWND owner, int folder, PIDLIST_ABSOLUTE* itemList);
