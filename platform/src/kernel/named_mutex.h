// Machine-wide named mutexes: a lock file per name in a directory that all
// users share; the lock is held by the creating process until it ends.
#pragma once

#include <string>

namespace platform {

// The file that stands for a mutex name. The name's bytes are arbitrary, so
// only a hash of them reaches the file system.
std::string MutexFileName(const std::string& name);

}  // namespace platform
