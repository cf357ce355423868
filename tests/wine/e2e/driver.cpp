// Drives the windows of a program under test from inside Windows (Wine), as
// a person would with the mouse: it reads what the windows show and presses
// their buttons and menu items. The test harness runs one command per call:
//
//   driver dump                 every visible top-level window and its controls
//   driver folder HEX           in the shell's folder dialog, opens the folder
//                               in the tree (its path in UTF-8, as hex: no
//                               locale between) and presses OK
//   driver click HWND           presses the button
//   driver menu HWND            the window's menu items: id, menu and item text
//   driver command HWND ID      a menu command to the window
//   driver close HWND           closes the window as its close box does
//   driver minimize HWND
//   driver trust HEX            adds the certificate (a DER file; its path in
//                               UTF-8, as hex) to the machine's trusted roots
//
// Windows are named by their handles in hex, as `dump` prints them. Output is
// UTF-8; a text's line breaks are written as \r and \n.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace {

const UINT kAnswerTime = 5000;  // milliseconds a window may take to answer a message

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size);
  return out;
}

// Raw bytes to standard output, whatever the console's code page.
void Print(const std::string& line) {
  std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), DWORD(text.size()), &written, nullptr);
}

std::string Escaped(const std::wstring& text) {
  std::string out;
  for (char c : Utf8(text)) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c == '\\') out += "\\\\";
    else out += c;
  }
  return out;
}

std::string Hex(const void* handle) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(handle)));
  return text;
}

HWND Window(const char* hex) { return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoull(hex, nullptr, 16))); }

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// The text as the window itself answers it: a control keeps its own text,
// which GetWindowText does not ask another process for.
std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kAnswerTime, &length)) return {};
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                      kAnswerTime, &copied);
  text.resize(copied);
  return text;
}

std::string Rect(HWND window) {
  RECT r = {};
  GetWindowRect(window, &r);
  char text[64];
  std::snprintf(text, sizeof text, "%ld,%ld,%ld,%ld", r.left, r.top, r.right, r.bottom);
  return text;
}

// What a control shows beyond its text: a progress bar's position.
std::string ValueOf(HWND window) {
  if (ClassOf(window) != PROGRESS_CLASSW) return "";
  DWORD_PTR position = 0;
  SendMessageTimeoutW(window, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, kAnswerTime, &position);
  return std::to_string(position);
}

BOOL CALLBACK DumpChild(HWND child, LPARAM) {
  if (!IsWindowVisible(child)) return TRUE;
  Print("child\t" + Hex(child) + "\t" + Hex(GetParent(child)) + "\t" + Escaped(ClassOf(child)) + "\t" +
        std::to_string(GetDlgCtrlID(child)) + "\t" + Escaped(TextOf(child)) + "\t" + Rect(child) + "\t" +
        ValueOf(child));
  return TRUE;
}

// A top-level window: handle, process, class, title, rectangle, and its
// state: visible, iconic, foreground, and the window that owns it.
BOOL CALLBACK DumpWindow(HWND window, LPARAM) {
  if (!IsWindowVisible(window)) return TRUE;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  std::string state = IsIconic(window) ? "iconic" : "normal";
  if (GetForegroundWindow() == window) state += ",foreground";
  Print("window\t" + Hex(window) + "\t" + std::to_string(process) + "\t" + Escaped(ClassOf(window)) + "\t" +
        Escaped(TextOf(window)) + "\t" + Rect(window) + "\t" + state + "\t" + Hex(GetWindow(window, GW_OWNER)));
  EnumChildWindows(window, DumpChild, 0);
  return TRUE;
}

// The shell's folder dialog: a dialog holding the folder tree.
BOOL CALLBACK FindTree(HWND child, LPARAM found) {
  if (ClassOf(child) != WC_TREEVIEWW) return TRUE;
  *reinterpret_cast<HWND*>(found) = child;
  return FALSE;
}

BOOL CALLBACK FindFolderDialog(HWND window, LPARAM found) {
  HWND tree = nullptr;
  if (!IsWindowVisible(window) || ClassOf(window) != L"#32770") return TRUE;
  EnumChildWindows(window, FindTree, reinterpret_cast<LPARAM>(&tree));
  if (!tree) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

std::string FromHex(const char* hex) {
  std::string out;
  for (const char* at = hex; at[0] && at[1]; at += 2) out += char(std::strtol(std::string(at, 2).c_str(), nullptr, 16));
  return out;
}

// Memory in another process, for the messages that carry an address there.
class RemoteBuffer {
 public:
  RemoteBuffer(HWND window, SIZE_T size) : size_(size) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process_) address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteBuffer() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;

  char* address() const { return static_cast<char*>(address_); }
  bool Write(SIZE_T offset, const void* bytes, SIZE_T size) const {
    return address_ && WriteProcessMemory(process_, address() + offset, bytes, size, nullptr);
  }
  bool Read(SIZE_T offset, void* bytes, SIZE_T size) const {
    return address_ && ReadProcessMemory(process_, address() + offset, bytes, size, nullptr);
  }

 private:
  SIZE_T size_;
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
};

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kAnswerTime, &result);
  return LRESULT(result);
}

// An item's text in the tree of another process: the item and its text
// buffer are both written and read there.
std::wstring ItemText(HWND tree, HTREEITEM item) {
  const int capacity = 260;
  RemoteBuffer remote(tree, sizeof(TVITEMW) + capacity * sizeof(wchar_t));
  TVITEMW query = {};
  query.mask = TVIF_TEXT;
  query.hItem = item;
  query.pszText = reinterpret_cast<LPWSTR>(remote.address() + sizeof(TVITEMW));
  query.cchTextMax = capacity;
  wchar_t text[capacity] = {};
  if (!remote.Write(0, &query, sizeof query) ||
      !Send(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote.address())) ||
      !remote.Read(sizeof(TVITEMW), text, sizeof text)) {
    return {};
  }
  text[capacity - 1] = L'\0';
  return text;
}

std::vector<HTREEITEM> Children(HWND tree, HTREEITEM parent) {
  Send(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(parent));
  std::vector<HTREEITEM> children;
  auto item = HTREEITEM(Send(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(parent)));
  for (; item && children.size() < 10000; item = HTREEITEM(Send(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    children.push_back(item);
  }
  return children;
}

// The drive's item ("… (C:)") under the tree's roots (the desktop, then
// the computer), at most two levels down.
HTREEITEM FindDrive(HWND tree, const std::wstring& drive) {
  const std::wstring mark = L"(" + drive + L")";
  std::vector<HTREEITEM> level;
  for (auto item = HTREEITEM(Send(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)); item && level.size() < 100;
       item = HTREEITEM(Send(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    level.push_back(item);
  }
  for (int depth = 0; depth < 3; ++depth) {
    std::vector<HTREEITEM> next;
    for (HTREEITEM item : level) {
      if (ItemText(tree, item).find(mark) != std::wstring::npos) return item;
      if (depth < 2) {
        for (HTREEITEM child : Children(tree, item)) next.push_back(child);
      }
    }
    level = next;
  }
  return nullptr;
}

// Selects the folder in the dialog's tree, one name after another from its
// drive down, as a person opens the branches; false when one is missing.
bool SelectInTree(HWND tree, const std::wstring& path) {
  if (path.size() < 2 || path[1] != L':') return false;
  HTREEITEM item = FindDrive(tree, path.substr(0, 2));
  size_t at = 2;
  while (item && at < path.size()) {
    while (at < path.size() && path[at] == L'\\') ++at;
    const size_t end = std::min(path.find(L'\\', at), path.size());
    if (end == at) break;
    const std::wstring name = path.substr(at, end - at);
    HTREEITEM found = nullptr;
    for (HTREEITEM child : Children(tree, item)) {
      if (ItemText(tree, child) == name) found = child;
    }
    item = found;
    at = end;
  }
  if (!item) return false;
  Send(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  return HTREEITEM(Send(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)) == item;
}

// Selects the folder and presses OK; never OK on another folder than the
// one asked for (the dialog starts on the user's desktop).
int SelectFolder(const char* hex) {
  HWND dialog = nullptr;
  EnumWindows(FindFolderDialog, reinterpret_cast<LPARAM>(&dialog));
  HWND tree = nullptr;
  if (dialog) EnumChildWindows(dialog, FindTree, reinterpret_cast<LPARAM>(&tree));
  if (!tree) {
    Print("error\tno folder dialog");
    return 1;
  }
  const std::wstring path = Wide(FromHex(hex));
  if (!SelectInTree(tree, path)) {
    Print("error\tthe folder dialog has no " + Utf8(path));
    return 1;
  }
  Print("selected\t" + Escaped(ItemText(tree, HTREEITEM(Send(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)))));
  return PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0) ? 0 : 1;
}

void PrintMenu(HMENU menu, const std::string& path) {
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t name[256] = {};
    GetMenuStringW(menu, i, name, 256, MF_BYPOSITION);
    if (HMENU popup = GetSubMenu(menu, i)) {
      PrintMenu(popup, path + Escaped(name) + "\t");
    } else {
      Print("item\t" + std::to_string(GetMenuItemID(menu, i)) + "\t" + path + Escaped(name));
    }
  }
}

BOOL CALLBACK TakeFirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR found) {
  *reinterpret_cast<LPWSTR*>(found) = name;
  return FALSE;
}

// The menu bar a window shows is the one in its program's resources: a
// menu's items cannot be read from another process, its file can.
int DumpMenu(HWND window) {
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  wchar_t image[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  const bool named = process && QueryFullProcessImageNameW(process, 0, image, &size);
  if (process) CloseHandle(process);
  HMODULE module = named ? LoadLibraryExW(image, nullptr, LOAD_LIBRARY_AS_DATAFILE) : nullptr;
  LPWSTR name = nullptr;
  const LPCWSTR menus = MAKEINTRESOURCEW(4);  // RT_MENU
  if (module) EnumResourceNamesW(module, menus, TakeFirstName, reinterpret_cast<LONG_PTR>(&name));
  HMENU menu = name ? LoadMenuW(module, name) : nullptr;
  if (!GetMenu(window) || !menu) {
    Print("error\tno menu bar");
    return 1;
  }
  PrintMenu(menu, "");
  DestroyMenu(menu);
  return 0;
}

// Posted, as a click's own messages are: the program may answer with a
// modal box that would hold a sent message until it closes.
int Post(HWND window, UINT message, WPARAM wParam) {
  if (!IsWindow(window)) {
    Print("error\tno such window");
    return 1;
  }
  return PostMessageW(window, message, wParam, 0) ? 0 : 1;
}

// The machine's store of trusted roots, as an administrator adds a
// company's own authority to it.
int TrustCertificate(const char* hex) {
  const std::wstring path = Wide(FromHex(hex));
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  std::vector<BYTE> der(64 * 1024);
  DWORD size = 0;
  const bool read = file != INVALID_HANDLE_VALUE && ReadFile(file, der.data(), DWORD(der.size()), &size, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  HCERTSTORE store = read ? CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT")
                          : nullptr;
  const bool added = store && CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                                               CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  const DWORD error = GetLastError();
  if (store) CertCloseStore(store, 0);
  if (!added) {
    Print("error\tcannot add " + Utf8(path) + " to the trusted roots: " + std::to_string(error));
    return 1;
  }
  return 0;
}

// Waits for a top-level window of this title, looking every 10 ms: the
// moment it appears, for bench/wine.py, without a driver start per look.
int WaitForWindow(const char* hex, const char* seconds) {
  const std::wstring title = Wide(FromHex(hex));
  const ULONGLONG deadline = GetTickCount64() + 1000 * std::strtoull(seconds, nullptr, 10);
  while (!FindWindowW(nullptr, title.c_str())) {
    if (GetTickCount64() > deadline) return 1;
    Sleep(10);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));
  const std::string command = args.empty() ? "" : args[0];
  if (command == "dump" && args.size() == 1) {
    EnumWindows(DumpWindow, 0);
    return 0;
  }
  if (command == "folder" && args.size() == 2) return SelectFolder(args[1].c_str());
  if (command == "click" && args.size() == 2) {
    return Post(Window(args[1].c_str()), BM_CLICK, 0);
  }
  if (command == "menu" && args.size() == 2) return DumpMenu(Window(args[1].c_str()));
  if (command == "command" && args.size() == 3) return Post(Window(args[1].c_str()), WM_COMMAND, std::strtoul(args[2].c_str(), nullptr, 10));
  if (command == "close" && args.size() == 2) return Post(Window(args[1].c_str()), WM_CLOSE, 0);
  if (command == "minimize" && args.size() == 2) return ShowWindow(Window(args[1].c_str()), SW_MINIMIZE) >= 0 ? 0 : 1;
  if (command == "trust" && args.size() == 2) return TrustCertificate(args[1].c_str());
  if (command == "wait" && args.size() == 3) return WaitForWindow(args[1].c_str(), args[2].c_str());
  Print("error\tusage: driver dump | folder HEX | click HWND | menu HWND | command HWND ID | close HWND | minimize HWND | trust HEX"
        " | wait HEX SECONDS");
  return 2;
}
