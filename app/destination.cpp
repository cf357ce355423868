#include "destination.h"

#include "app_state.h"
#include "download.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

typedef BOOL(WINAPI* GetDiskFreeSpaceExProc)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
typedef BOOL(WINAPI* GetDiskFreeSpaceProc)(LPCSTR, LPDWORD, LPDWORD, LPDWORD, LPDWORD);

// Asks whether to use a folder that is too small; true to use it all the same.
bool AcceptDespiteSpace() {
  return MessageBoxA(g_mainWindow, "Insufficient disk space in destination directory. Continue?",
                     "Insufficient disk space!", MB_YESNO | MB_ICONERROR) == IDYES;
}

// The folder's path in the ANSI code page (UTF-8 for this program), as long
// as the system takes: the A call's MAX_PATH bytes hold no more than 86
// Chinese characters.
bool GetFolderPath(PCIDLIST_ABSOLUTE folder, std::string& path) {
  std::vector<WCHAR> wide(32768);
  if (!SHGetPathFromIDListEx(folder, wide.data(), static_cast<DWORD>(wide.size()), GPFIDL_DEFAULT)) return false;
  const int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return false;
  path.resize(static_cast<std::size_t>(size));
  WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, path.data(), size, nullptr, nullptr);
  path.resize(static_cast<std::size_t>(size) - 1);  // its NUL
  return true;
}

// The A calls take paths shorter than MAX_PATH unless the system allows
// longer ones: the free space of a longer folder is asked of the deepest
// folder above it that is short enough, on the same volume unless another
// is mounted in between.
std::string FolderToAsk(std::string folder) {
  while (folder.size() >= MAX_PATH) {
    const std::size_t above = folder.find_last_of("\\/");
    if (above == std::string::npos) break;
    folder.resize(above);
  }
  return folder;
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
                       const libtorrent::entry& torrent, std::string& destination) {
  for (;;) {
    PIDLIST_ABSOLUTE folder = SHBrowseForFolderA(browseInfo);
    if (!folder) return false;
    const bool named = GetFolderPath(folder, destination);
    CoTaskMemFree(folder);
    if (!named) return false;

    ULONGLONG freeBytes;
    if (!QueryFreeDiskSpace(FolderToAsk(destination).c_str(), &freeBytes)) continue;
    // What an earlier run left in the folder takes no more space.
    ULONGLONG present = DownloadBytesInFolder(torrent, destination);
    ULONGLONG missing = requiredBytes - std::min(requiredBytes, present);
    if (missing <= freeBytes || AcceptDespiteSpace()) return true;
  }
}
