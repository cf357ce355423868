/*
 * Joins the completion steps to the engine: reads the torrent's status, asks which files were
 * written or changed, and words the result for the user. AdvanceCompletion feeds StepCompletion,
 * starts the full check when that is the step, and names the files being fetched again when the
 * check found changes. Its state lives in statics between calls, so it follows one torrent at a
 * time. ChangedFileText stands apart and looks only for a file noted as changed.
 */
#include "disk_changes.h"
#include "download_integrity.h"
#include "download_watch.h"

#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>

#include <set>

namespace {

// An error counts as a pause even when the paused flag is not set, so a download stopped by one is
// neither checked nor shown complete.
bool IsPaused(const libtorrent::torrent_status& status) {
  return bool(status.flags & libtorrent::torrent_flags::paused) || bool(status.errc);
}

// The files the download is fetching again after a check: those the back
// end has written into since, or that hold pieces still missing. In the
// torrent's order.
std::set<libtorrent::file_index_t> FilesFetchedAgain(const libtorrent::torrent_status& status,
                                                     const libtorrent::file_storage& files) {
  std::set<libtorrent::file_index_t> found;
  for (libtorrent::file_index_t file : files.file_range()) {
    if (IsWrittenFile(files.file_path(file, status.save_path))) found.insert(file);
  }
  for (libtorrent::piece_index_t piece : files.piece_range()) {
    if (status.pieces.get_bit(piece)) continue;
    // A piece may span several files, so one missing piece can put more than one file in the set.
    for (const libtorrent::file_slice& slice : files.map_block(piece, 0, files.piece_size(piece))) {
      if (!files.pad_file_at(slice.file_index)) found.insert(slice.file_index);
    }
  }
  return found;
}

// One line: the terminal shows a box's text on one.
std::string ChangedPiecesText(const libtorrent::torrent_handle& torrent) {
  const libtorrent::torrent_status status =
      torrent.status(libtorrent::torrent_handle::query_pieces |
                     libtorrent::torrent_handle::query_torrent_file |
                     libtorrent::torrent_handle::query_save_path);
  std::string where;
  if (std::shared_ptr<const libtorrent::torrent_info> info = status.torrent_file.lock()) {
    const std::set<libtorrent::file_index_t> changed = FilesFetchedAgain(status, info->files());
    // The set is sorted by file index, so the first in it is the torrent's first. With three files
    // the text reads "(<first path> and 2 more)".
    if (!changed.empty()) {
      where = " (" + info->files().file_path(*changed.begin(), status.save_path);
      if (changed.size() > 1) where += " and " + std::to_string(changed.size() - 1) + " more";
      where += ")";
    }
  }
  return "Download not complete: the file was changed by another program" + where +
         ". What it changed is fetched again.";
}

// Whether the back end has written into any file of the download since the
// engine last checked it.
bool WrittenSinceChecked(const libtorrent::torrent_handle& torrent) {
  const libtorrent::torrent_status status = torrent.status(
      libtorrent::torrent_handle::query_torrent_file | libtorrent::torrent_handle::query_save_path);
  std::shared_ptr<const libtorrent::torrent_info> info = status.torrent_file.lock();
  if (!info) return false;
  for (libtorrent::file_index_t file : info->files().file_range()) {
    if (IsWrittenFile(info->files().file_path(file, status.save_path))) return true;
  }
  return false;
}

}  // namespace

CompletionStep AdvanceCompletion(const libtorrent::torrent_handle& torrent,
                                 libtorrent::torrent_status& status, std::optional<std::string>& told) {
  static CompletionCheck s_check;
  static libtorrent::torrent_handle s_torrent;
  // A check begun for one torrent must not be taken as ended by another's status, so a new handle
  // starts with a clear flag.
  if (s_torrent != torrent) {
    s_check = {};
    s_torrent = torrent;
  }
  const CompletionStep step = StepCompletion(s_check, status.state, IsPaused(status),
                                             [&] { return WrittenSinceChecked(torrent); });
  if (step == CompletionStep::kCheck) {
    torrent.force_recheck();
    // Replaces the caller's status. Only the torrent file is asked for with it, so the pieces and
    // the save path are not to be read from it.
    status = torrent.status(libtorrent::torrent_handle::query_torrent_file);
  } else if (step == CompletionStep::kChanged) {
    told = ChangedPiecesText(torrent);
  }
  return step;
}

std::optional<std::string> ChangedFileText(const libtorrent::torrent_handle& torrent) {
  // Asked first, so that a tick with no change noted makes no status call, which waits for the
  // engine's thread.
  if (!AnyChangedFile()) return std::nullopt;
  const libtorrent::torrent_status status = torrent.status(
      libtorrent::torrent_handle::query_torrent_file | libtorrent::torrent_handle::query_save_path);
  std::shared_ptr<const libtorrent::torrent_info> info = status.torrent_file.lock();
  if (!info) return std::nullopt;
  for (libtorrent::file_index_t file : info->files().file_range()) {
    const std::string path = info->files().file_path(file, status.save_path);
    // The first changed file in the torrent's order gives the reason; others are not named.
    if (std::optional<libtorrent::error_code> why = FileChangeOf(path)) {
      return StoppedText(why->message(), path);
    }
  }
  return std::nullopt;
}
