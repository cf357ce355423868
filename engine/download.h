// The one download of the program and its resume data.
#pragma once

#include <libtorrent/entry.hpp>
#include <libtorrent/fwd.hpp>

#include <cstdint>
#include <string>

// Adds the torrent (the whole decoded package) into `destination`, with the
// resume data of an earlier run when there is usable one. Stores the handle in
// `torrent` and answers true; false when the download cannot be added.
bool AddDownload(libtorrent::session& session, const libtorrent::entry& metadata,
                 const std::string& destination, libtorrent::torrent_handle& torrent);

// Tells the user once, in a box, when the progress of this run will not be
// kept for the next one: the resume folder is not the user's alone, or it
// cannot be written. A save at shutdown that then fails is not told again.
void WarnIfProgressNotKept();

// At shutdown, before the session is deleted: pauses the download and writes
// its resume data under g_torrentName. Errors are reported, never thrown.
void SaveResumeData(libtorrent::torrent_handle torrent);

// The bytes of the download's files already on disk in `folder`: each
// file's allocated bytes, at most its length. The download needs that much
// less free space there.
std::uint64_t DownloadBytesInFolder(const libtorrent::entry& metadata, const std::string& folder);
