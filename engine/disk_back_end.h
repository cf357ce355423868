// The program's disk back end for the engine: reads, writes, piece hashes and
// syncs run on threads of their own with the payload files kept open, and
// changes that other programs make to the files are found out (disk_files.h).
// Everything else (checking resume data against the files, moving, renaming,
// deleting, skipped files kept in a part file) is the engine's POSIX back end.
#pragma once

#include <libtorrent/disk_interface.hpp>
#include <libtorrent/io_context.hpp>

#include <memory>

std::unique_ptr<libtorrent::disk_interface> MakeDiskBackEnd(
    libtorrent::io_context& ios, const libtorrent::settings_interface& settings,
    libtorrent::counters& counters);
