// The directory where the processes of one user meet: one listening socket
// per process that shows windows, named after its process id.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace platform {

// /tmp/quillow-<uid>, private to the user; made when missing. Nothing when it
// exists but is not a directory of this user's alone (then no process of this
// user can be found, nor find others).
std::optional<std::string> InstanceDirectory();

std::string SocketPath(const std::string& directory, pid_t pid);

struct Peer {
  pid_t pid;
  std::string socketPath;
};
// The other processes of the directory. Sockets of processes that are gone
// are removed on the way.
std::vector<Peer> LivePeers(const std::string& directory);

}  // namespace platform
