// Choosing the destination folder and checking that the download fits in it.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <libtorrent/entry.hpp>

#include <string>

// The free bytes available to the user on the volume holding `folder`; false
// (and `freeBytes` untouched) when they cannot be told.
bool QueryFreeDiskSpace(LPCSTR folder, ULONGLONG* freeBytes);

// Runs the folder dialog until a folder is accepted (true, its path in
// `destination`) or the user gives up (false). A folder is accepted without
// a question when its free space holds the part of `requiredBytes` that
// `torrent`'s files there do not hold yet.
bool ChooseDestination(BROWSEINFOA* browseInfo, ULONGLONG requiredBytes,
                       const libtorrent::entry& torrent, std::string& destination);
