/*
 * Gives tests an X display of their own and tools to look at it and act on it. The constructor
 * points the session's environment variables at private folders, then starts an Xvfb and sets
 * DISPLAY once that server answers; the destructor ends it. The window helpers run xdotool and
 * import through a shell and find the display by that inherited DISPLAY, so they need a live
 * PrivateDisplay.
 */
#include "private_display.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

// Blocks until the command closes its standard output. The exit status is dropped, so a command
// that failed and one that printed nothing both give an empty string.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

PrivateDisplay::PrivateDisplay(const std::filesystem::path& home) {
  // The runtime folder belongs to the session, not to the home.
  const std::pair<const char*, std::filesystem::path> folders[] = {
      {"XDG_DATA_HOME", home / "XDG_DATA_HOME"},
      {"XDG_CONFIG_HOME", home / "XDG_CONFIG_HOME"},
      {"XDG_CACHE_HOME", home / "XDG_CACHE_HOME"},
      {"XDG_STATE_HOME", home / "XDG_STATE_HOME"},
      {"XDG_RUNTIME_DIR", home.parent_path() / "runtime"}};
  for (const auto& [variable, folder] : folders) {
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    setenv(variable, folder.c_str(), 1);
  }
  setenv("HOME", home.c_str(), 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  unsetenv("WAYLAND_DISPLAY");
  // Numbers spread by process id: a display that has just ended elsewhere may
  // still be removing its socket, which would take a new server's with it.
  const int first = 100 + getpid() % 800;
  // Process id 1234 gives 100 + 434 = 534, so 534 to 583 are tried.
  for (int number = first; number < first + 50; ++number) {
    if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock")) continue;
    const std::string display = ":" + std::to_string(number);
    server_ = fork();
    if (server_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test killed on its time-out takes its display along
      freopen("/dev/null", "w", stderr);
      execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
             nullptr);
      _exit(127);
    }
    // Up once it answers; a server that ends first lost the number to another.
    for (int attempt = 0; attempt < 600; ++attempt) {
      // Zero means the server still runs; any other result moves on to the next number.
      if (waitpid(server_, nullptr, WNOHANG) != 0) break;
      if (std::system(("xprop -display " + display + " -root >/dev/null 2>&1").c_str()) == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        return;
      }
      usleep(50000);
    }
    // A server already reaped above makes kill fail, which skips the second wait.
    if (kill(server_, SIGKILL) == 0) waitpid(server_, nullptr, 0);
  }
  server_ = -1;
  throw std::runtime_error("Xvfb did not start");
}

PrivateDisplay::~PrivateDisplay() {
  // To kill, zero or a negative id means a whole group of processes.
  if (server_ <= 0) return;
  kill(server_, SIGTERM);
  waitpid(server_, nullptr, 0);
}

// The title is matched as a regular expression against the whole name. Of several matches the
// first id is returned, and none gives an empty string.
std::string FindXWindow(const std::string& title) {
  const std::string out =
      Output("timeout 30 xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
  return out.substr(0, out.find('\n'));
}

void Click(const std::string& xWindow, int x, int y, int button) {
  Output("timeout 30 xdotool mousemove --window " + xWindow + " " + std::to_string(x) + " " +
         std::to_string(y) + " click " + std::to_string(button));
}

std::array<unsigned char, 3> Pixel(const std::string& xWindow, int x, int y) {
  const std::string rgb = Output("timeout 30 import -window " + xWindow + " -crop 1x1+" + std::to_string(x) +
                                 "+" + std::to_string(y) + " -depth 8 rgb:- 2>/dev/null");
  // One pixel at depth 8 is three bytes; anything else counts as failure and reads as black.
  if (rgb.size() != 3) return {};
  return {static_cast<unsigned char>(rgb[0]), static_cast<unsigned char>(rgb[1]),
          static_cast<unsigned char>(rgb[2])};
}
