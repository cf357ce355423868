#include "private_display.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// Standard output of a shell command (bounded by `timeout` in the command).
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

}  // namespace

PrivateDisplay::PrivateDisplay(const std::filesystem::path& home) {
  for (const char* variable :
       {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
    // The runtime folder belongs to the session, not to the home.
    const auto folder = (variable == std::string("XDG_RUNTIME_DIR") ? home.parent_path() / "runtime" : home / variable);
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    setenv(variable, folder.c_str(), 1);
  }
  setenv("HOME", home.c_str(), 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  unsetenv("WAYLAND_DISPLAY");
  int ready[2];
  if (pipe(ready) != 0) throw std::runtime_error("no pipe");
  server_ = fork();
  if (server_ == 0) {
    close(ready[0]);
    const std::string fd = std::to_string(ready[1]);
    freopen("/dev/null", "w", stderr);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  close(ready[1]);
  // Xvfb writes its display number once it accepts clients; EOF if it died.
  std::string number;
  char c;
  while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  setenv("DISPLAY", (":" + number).c_str(), 1);
}

PrivateDisplay::~PrivateDisplay() {
  if (server_ <= 0) return;
  kill(server_, SIGTERM);
  waitpid(server_, nullptr, 0);
}

std::string FindXWindow(const std::string& title) {
  const std::string out = Output("timeout 30 xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
  return out.substr(0, out.find('\n'));
}

void Click(const std::string& xWindow, int x, int y, int button) {
  Output("timeout 30 xdotool mousemove --window " + xWindow + " " + std::to_string(x) + " " + std::to_string(y) +
         " click " + std::to_string(button));
}

std::array<unsigned char, 3> Pixel(const std::string& xWindow, int x, int y) {
  const std::string rgb = Output("timeout 30 import -window " + xWindow + " -crop 1x1+" + std::to_string(x) + "+" +
                                 std::to_string(y) + " -depth 8 rgb:- 2>/dev/null");
  if (rgb.size() != 3) return {};
  return {static_cast<unsigned char>(rgb[0]), static_cast<unsigned char>(rgb[1]),
          static_cast<unsigned char>(rgb[2])};
}
