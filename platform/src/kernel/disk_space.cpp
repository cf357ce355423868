/*
 * Answers the two Win32 free-space calls from one fstatvfs query, lowered by the caller's disk
 * quotas. Both go through QueryVolumeSpace, which counts in blocks; the Ex form multiplies these
 * back into bytes, while the older form has ClusterSpaceOf fit them into 32-bit counts. A failed
 * query leaves its cause in errno, which FailWithErrno turns into the last error, so nothing may
 * overwrite errno in between.
 */
#include "kernel/disk_space.h"

#include <fcntl.h>
#include <sys/quota.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "kernel/last_error.h"

namespace platform {
namespace {

// Bytes left to this user under the user and group quotas of the volume
// holding `fd`; no limit when quotas are off or cannot be read.
uint64_t QuotaRoom(int fd) {
  uint64_t room = std::numeric_limits<uint64_t>::max();
#ifdef SYS_quotactl_fd
  const struct {
    int type;
    unsigned id;
  } owners[] = {{USRQUOTA, getuid()}, {GRPQUOTA, getgid()}};
  for (const auto& owner : owners) {
    struct dqblk quota {};
    if (syscall(SYS_quotactl_fd, fd, QCMD(Q_GETQUOTA, owner.type), owner.id, &quota) != 0) continue;
    // The limit counts only when QIF_BLIMITS marks it valid, and a hard limit of 0 means
    // unlimited, not full.
    if (!(quota.dqb_valid & QIF_BLIMITS) || quota.dqb_bhardlimit == 0) continue;
    // The limit is in units of QIF_DQBLKSIZE (1024 bytes), the usage in bytes: a limit of 1000
    // with 1,000,000 bytes used leaves 24,000. Usage past the limit gives 0, as the unsigned
    // difference would wrap to a huge number.
    uint64_t limit = quota.dqb_bhardlimit * QIF_DQBLKSIZE;
    room = std::min(room, limit > quota.dqb_curspace ? limit - quota.dqb_curspace : 0);
  }
#else
  (void)fd;
#endif
  return room;
}

}  // namespace

std::optional<VolumeSpace> QueryVolumeSpace(const char* directory) {
  int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct statvfs volume;
  int result = fstatvfs(fd, &volume);
  uint64_t quotaRoom = result == 0 ? QuotaRoom(fd) : 0;
  // close may change errno, so the error of fstatvfs is carried across it.
  int error = errno;
  close(fd);
  if (result != 0) {
    errno = error;
    return std::nullopt;
  }
  uint64_t blockSize = volume.f_frsize ? volume.f_frsize : volume.f_bsize;
  // Quota bytes round down to whole blocks: 24,000 bytes are 5 blocks of 4096.
  uint64_t available = std::min<uint64_t>(volume.f_bavail, quotaRoom / blockSize);
  return VolumeSpace{blockSize, volume.f_blocks, volume.f_bfree, available};
}

ClusterSpace ClusterSpaceOf(const VolumeSpace& space) {
  const uint64_t most = std::numeric_limits<DWORD>::max();
  uint64_t sectorsPerCluster = 1;
  // 6,000,000,000 blocks exceed 32 bits, so one doubling gives 3,000,000,000 clusters of 2
  // sectors; a block plays the part of a sector.
  while (space.totalBlocks / sectorsPerCluster > most ||
         space.availableBlocks / sectorsPerCluster > most)
    sectorsPerCluster *= 2;
  return ClusterSpace{static_cast<DWORD>(sectorsPerCluster), static_cast<DWORD>(space.blockSize),
                      static_cast<DWORD>(space.availableBlocks / sectorsPerCluster),
                      static_cast<DWORD>(space.totalBlocks / sectorsPerCluster)};
}

}  // namespace platform

BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER freeBytesAvailableToCaller,
                                PULARGE_INTEGER totalNumberOfBytes,
                                PULARGE_INTEGER totalNumberOfFreeBytes) {
  auto space = platform::QueryVolumeSpace(directory ? directory : ".");
  if (!space) return platform::FailWithErrno(FALSE);
  if (freeBytesAvailableToCaller)
    freeBytesAvailableToCaller->QuadPart = space->availableBlocks * space->blockSize;
  if (totalNumberOfBytes) totalNumberOfBytes->QuadPart = space->totalBlocks * space->blockSize;
  if (totalNumberOfFreeBytes)
    totalNumberOfFreeBytes->QuadPart = space->freeBlocks * space->blockSize;
  return TRUE;
}

// The free clusters are those available to the caller, as with quotas.
BOOL WINAPI GetDiskFreeSpaceA(LPCSTR rootPath, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                              LPDWORD numberOfFreeClusters, LPDWORD totalNumberOfClusters) {
  auto space = platform::QueryVolumeSpace(rootPath ? rootPath : ".");
  if (!space) return platform::FailWithErrno(FALSE);
  platform::ClusterSpace clusters = platform::ClusterSpaceOf(*space);
  if (sectorsPerCluster) *sectorsPerCluster = clusters.sectorsPerCluster;
  if (bytesPerSector) *bytesPerSector = clusters.bytesPerSector;
  if (numberOfFreeClusters) *numberOfFreeClusters = clusters.freeClusters;
  if (totalNumberOfClusters) *totalNumberOfClusters = clusters.totalClusters;
  return TRUE;
}
