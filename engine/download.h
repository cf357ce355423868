// The one download of the program and its resume data.
#pragma once

#include <libtorrent/entry.hpp>
#include <libtorrent/fwd.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// Adds the torrent (the whole decoded package) into `destination`, with the
// resume data of an earlier run when there is usable one. Stores the handle in
// `torrent` and answers true; false when the download cannot be added.
bool AddDownload(libtorrent::session& session, const libtorrent::entry& metadata,
                 const std::string& destination, libtorrent::torrent_handle& torrent);

// Tells the user once, in a "Resume Problem!" box, when the progress of this
// run will not be kept for the next one: the resume folder is not the
// user's alone, or it cannot be written. The saves that then fail are not
// told again.
void WarnIfProgressNotKept();

// On each status tick, with the tick's news and status: while the download
// runs, saves its resume data now and then (once a minute at most, when it
// changed) as the shutdown does, without pausing it. The first save that
// fails is told in the box, unless the user was told already; the next go
// on trying, and one that succeeds says nothing.
void KeepResumeData(const std::vector<libtorrent::alert*>& news,
                    const libtorrent::torrent_status& status, std::chrono::steady_clock::time_point now);

// At shutdown, before the session is deleted: pauses the download and writes
// its resume data under g_torrentName. A failure is told in the box, unless
// the box told it already and no save succeeded since; nothing is thrown.
void SaveResumeData(libtorrent::torrent_handle torrent);

// The bytes of the download's files already on disk in `folder`: each
// file's allocated bytes, at most its length. The download needs that much
// less free space there.
std::uint64_t DownloadBytesInFolder(const libtorrent::entry& metadata, const std::string& folder);
