// Free space of the volume that holds a directory.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

namespace platform {

struct VolumeSpace {
  uint64_t blockSize;
  uint64_t totalBlocks;
  uint64_t freeBlocks;       // free on the volume
  uint64_t availableBlocks;  // free for this user: reserved blocks and quotas deducted
};

std::optional<VolumeSpace> QueryVolumeSpace(const char* directory);

// The same space in the cluster form, whose counts are 32-bit: clusters grow
// (in powers of two) until the counts fit, rounding the free space down.
struct ClusterSpace {
  DWORD sectorsPerCluster;
  DWORD bytesPerSector;
  DWORD freeClusters;
  DWORD totalClusters;
};
ClusterSpace ClusterSpaceOf(const VolumeSpace& space);

}  // namespace platform
