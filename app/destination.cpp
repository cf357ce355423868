#include "destination.h"

#include "app_state.h"
#include "download.h"

#include <algorithm>

namespace {

typedef BOOL(WINAPI* GetDiskFreeSpaceExProc)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
typedef BOOL(WINAPI* GetDiskFreeSpaceProc)(LPCSTR, LPDWORD, LPDWORD, LPDWORD, LPDWORD);

// Asks whether to use a folder that is too small; true to use it all the same.
bool AcceptDespiteSpace() {
  return MessageBoxA(g_mainWindow, "Insufficient disk space in destination directory. Continue?",
                     "Insufficient disk space!", MB_YESNO | MB_ICONERROR) == IDYES;
}

}  // namespace

bool QueryFreeDiskSpace(LPCSTR folder, ULONGLONG* freeBytes) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (!kernel) return false;
  // Through void(*)(), the type that stands for any function.
  auto freeSpaceEx = reinterpret_cast<GetDiskFreeSpaceExProc>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")));
  auto freeSpace = reinterpret_cast<GetDiskFreeSpaceProc>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "GetDiskFreeSpaceA")));

  ULARGE_INTEGER available, total, totalFree;
  if (freeSpaceEx && freeSpaceEx(folder, &available, &total, &totalFree)) {
    *freeBytes = available.QuadPart;
    return true;
  }
  DWORD sectorsPerCluster, bytesPerSector, freeClusters, clusters;
  if (freeSpace && freeSpace(folder, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters)) {
    *freeBytes = ULONGLONG(sectorsPerCluster) * bytesPerSector * freeClusters;
    return true;
  }
  return false;
}

bool ChooseDestination(BROWSEINFOA* browseInfo, ULONGLONG requiredBytes,
                       const libtorrent::entry& torrent) {
  for (;;) {
    PIDLIST_ABSOLUTE folder = SHBrowseForFolderA(browseInfo);
    if (!folder) return false;
    if (!SHGetPathFromIDListA(folder, browseInfo->pszDisplayName)) return false;
    CoTaskMemFree(folder);

    ULONGLONG freeBytes;
    if (!QueryFreeDiskSpace(browseInfo->pszDisplayName, &freeBytes)) continue;
    // What an earlier run left in the folder takes no more space.
    ULONGLONG present = DownloadBytesInFolder(torrent, browseInfo->pszDisplayName);
    ULONGLONG missing = requiredBytes - std::min(requiredBytes, present);
    if (missing <= freeBytes || AcceptDespiteSpace()) return true;
  }
}
