/*
 * Lets processes of one user find, show and raise each other's top-level windows. Announcing a
 * window starts this process's listener, whose thread answers peers from the table of announced
 * windows and hands window calls to the GUI thread. In the other direction, FindRemoteWindow asks
 * the live peers in turn and wraps a hit in a RemoteWindow; ShowRemoteWindow and RaiseRemoteWindow
 * turn that handle back into a socket path and id. One lock guards the tables used on both sides.
 */
#include "instances/remote_windows.h"

#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "instances/instance_directory.h"
#include "instances/window_protocol.h"
#include "window/gui_thread.h"

namespace platform {
namespace {

struct AnnouncedWindow {
  std::string className;
  std::string title;
};

// A window of another process, as this process holds it: the handle given
// out is the address of one of these.
struct RemoteWindow {
  std::string socketPath;
  // The window's handle value in its own process; here it is only a number to send back.
  uint64_t id;
};

// Never destroyed: the listener thread may still answer while the process
// exits.
struct State {
  std::mutex lock;
  std::map<uint64_t, AnnouncedWindow> announced;  // by the window's id
  std::set<RemoteWindow*> remotes;
  std::string socketPath;  // empty until this process listens
};

State& TheState() {
  static State* s_state = new State;
  return *s_state;
}

uint64_t IdOf(HWND window) { return reinterpret_cast<uintptr_t>(window); }

// Takes the lock itself, so it must not be called with the lock held: std::mutex is not recursive.
bool IsAnnounced(uint64_t id) {
  std::lock_guard<std::mutex> guard(TheState().lock);
  return TheState().announced.count(id) != 0;
}

// Runs `act` on the GUI thread for an announced window, if it still is then.
uint64_t ForAnnounced(uint64_t id, void (*act)(HWND, int), int showCommand) {
  if (!IsAnnounced(id)) return 0;
  RunOnGuiThread([id, act, showCommand] {
    if (IsAnnounced(id)) act(reinterpret_cast<HWND>(static_cast<uintptr_t>(id)), showCommand);
  });
  // Says that the window was announced when the request came; what `act` achieved is not reported.
  return 1;
}

uint64_t Answer(const WindowRequest& request) {
  switch (request.kind) {
    case WindowRequest::Find: {
      // The map is ordered by id, so among several matches the lowest id wins.
      std::lock_guard<std::mutex> guard(TheState().lock);
      // Class names are matched without regard to case, as when registered.
      for (const auto& [id, window] : TheState().announced)
        if (strcasecmp(window.className.c_str(), request.className.c_str()) == 0 &&
            window.title == request.title)
          return id;
      return 0;
    }
    case WindowRequest::Show:
      return ForAnnounced(
          request.window, [](HWND window, int command) { ShowWindow(window, command); },
          request.showCommand);
    case WindowRequest::Raise:
      return ForAnnounced(
          request.window, [](HWND window, int) { SetForegroundWindow(window); }, 0);
  }
  return 0;
}

void RemoveSocket() { unlink(TheState().socketPath.c_str()); }

// Called with the state locked.
void ListenOnce() {
  State& state = TheState();
  // The path is stored only once serving has begun: after a failure the next announcement tries
  // again, and after a success neither a second listener nor a second exit handler is set up.
  if (!state.socketPath.empty()) return;
  std::optional<std::string> directory = InstanceDirectory();
  if (!directory) return;
  std::string path = SocketPath(*directory, getpid());
  if (!ServeWindowRequests(path, Answer)) return;
  state.socketPath = path;
  std::atexit(RemoveSocket);
}

RemoteWindow* RemoteOf(HWND window) {
  auto* remote = reinterpret_cast<RemoteWindow*>(window);
  std::lock_guard<std::mutex> guard(TheState().lock);
  // The pointer is looked up, not dereferenced, so a local window's handle or null may be passed
  // in and gives null.
  return TheState().remotes.count(remote) ? remote : nullptr;
}

}  // namespace

void AnnounceTopLevelWindow(HWND window, const std::string& className, const std::string& title) {
  std::lock_guard<std::mutex> guard(TheState().lock);
  // Peers can connect before the entry below is made, but Answer needs this same lock and so sees
  // the window once it is in the table.
  ListenOnce();
  // Replaces an earlier entry, which is how a changed title reaches later searches.
  TheState().announced[IdOf(window)] = {className, title};
}

void WithdrawTopLevelWindow(HWND window) {
  std::lock_guard<std::mutex> guard(TheState().lock);
  TheState().announced.erase(IdOf(window));
}

HWND FindRemoteWindow(const std::string& className, const std::string& title) {
  std::optional<std::string> directory = InstanceDirectory();
  if (!directory) return nullptr;
  for (const Peer& peer : LivePeers(*directory)) {
    WindowRequest request{};
    request.kind = WindowRequest::Find;
    request.className = className;
    request.title = title;
    std::optional<uint64_t> id = AskPeer(peer.socketPath, request);
    // A peer that gave no answer and one that has no such window (0) are both passed over.
    if (!id || *id == 0) continue;
    // Locked only after AskPeer has returned: that call can wait seconds for a peer, and the
    // listener thread needs the lock to answer others meanwhile.
    std::lock_guard<std::mutex> guard(TheState().lock);
    // A window found before gets its earlier handle back, so repeated searches return equal
    // handles and add no entries.
    for (RemoteWindow* known : TheState().remotes)
      if (known->socketPath == peer.socketPath && known->id == *id)
        return reinterpret_cast<HWND>(known);
    auto* remote = new RemoteWindow{peer.socketPath, *id};  // kept: handles stay valid
    TheState().remotes.insert(remote);
    return reinterpret_cast<HWND>(remote);
  }
  return nullptr;
}

bool IsRemoteWindow(HWND window) { return RemoteOf(window) != nullptr; }

BOOL ShowRemoteWindow(HWND window, int showCommand) {
  RemoteWindow* remote = RemoteOf(window);
  if (remote == nullptr) return FALSE;
  WindowRequest request{};
  request.kind = WindowRequest::Show;
  request.window = remote->id;
  request.showCommand = showCommand;
  // No answer counts as 0 and so gives FALSE, as does a window withdrawn since it was found.
  return AskPeer(remote->socketPath, request).value_or(0) == 1;
}

BOOL RaiseRemoteWindow(HWND window) {
  RemoteWindow* remote = RemoteOf(window);
  if (remote == nullptr) return FALSE;
  WindowRequest request{};
  request.kind = WindowRequest::Raise;
  request.window = remote->id;
  return AskPeer(remote->socketPath, request).value_or(0) == 1;
}

}  // namespace platform
