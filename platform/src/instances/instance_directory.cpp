/*
 * Finds the user's meeting directory and lists the other processes in it by reading their ids back
 * from names in the form SocketPath writes. The directory should come from InstanceDirectory,
 * where its owner and mode are checked.
 */
#include "instances/instance_directory.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace platform {

std::optional<std::string> InstanceDirectory() {
  std::string directory = "/tmp/quillow-" + std::to_string(geteuid());
  if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  // /tmp is everyone's: the name may have been taken by someone else.
  struct stat info;
  // lstat does not follow links, so a symbolic link of this name is refused whatever it points to.
  // Mode 0750 is refused too: 0750 & 077 leaves 050.
  if (lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != geteuid() || (info.st_mode & 077) != 0)
    return std::nullopt;
  return directory;
}

std::string SocketPath(const std::string& directory, pid_t pid) {
  return directory + "/" + std::to_string(pid) + ".sock";
}

std::vector<Peer> LivePeers(const std::string& directory) {
  std::vector<Peer> peers;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    std::string name = entry.path().filename().string();
    pid_t pid = 0;
    auto [end, parseError] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (parseError != std::errc() || std::string(end) != ".sock" || pid <= 0) continue;
    if (pid == getpid()) continue;
    // Signal 0 delivers nothing and only tests whether the process exists; an error other than
    // ESRCH keeps the peer.
    if (kill(pid, 0) != 0 && errno == ESRCH) {
      unlink(entry.path().c_str());  // left by a process that was killed
      continue;
    }
    peers.push_back({pid, entry.path().string()});
  }
  return peers;
}

}  // namespace platform
