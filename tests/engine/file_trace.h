// The calls that put data on the disk, in the order they are made: payload
// writes (pwrite64, which pwrite is with 64-bit file offsets), syncs of
// written data and renames; and the looks at a file by its path (stat64,
// which stat is with 64-bit file offsets). And opens of one path made to
// fail (open64), as a disk or a folder's rights would make them.
// Test programs that use this are linked so that each of these calls passes
// through here first (--wrap).
#pragma once

#include <string>
#include <vector>

struct FileCall {
  std::string call;  // "pwrite" and "fdatasync" once done, "rename" and "stat" before
  std::string path;  // the file written, synced or looked at; the new name of a rename
};

void StartFileTrace();
std::vector<FileCall> StopFileTrace();
std::vector<FileCall> FileTraceSoFar();  // tracing goes on

// Until FailNoOpens, every open of `path` fails with `error` (an errno):
// even root cannot be kept out by a file's or a folder's mode.
void FailOpens(const std::string& path, int error);
void FailNoOpens();
