// Whether the bytes in the files are the download's. The disk back end
// watches the files for what other programs do to them (disk_files.h), but
// while it writes into a file it can only tell that the file did not
// shrink: bytes another program writes over a part already downloaded would
// pass. So before a download is shown complete, every piece is checked
// against the files (the engine's full check, on both disk threads) when
// data came in since they were last checked whole; a piece that fails is
// fetched again, and the user is told.
#pragma once

#include <libtorrent/fwd.hpp>
#include <libtorrent/torrent_status.hpp>

#include <functional>
#include <optional>
#include <string>

enum class CompletionStep {
  kWait,     // not complete, or being checked
  kCheck,    // complete with data received since the files were last checked: check them
  kShow,     // complete, and every piece is in the files: tell the user
  kChanged,  // the check found pieces that are no longer in the files; they are fetched again
};

struct CompletionCheck {
  bool checking = false;  // a check was asked for, and no status since has shown its end
};

// Given each tick's status until the completion is shown: the state, whether
// the download is paused (or stopped on an error), and whether the back end
// has written into its files since the engine last checked them (asked for
// only when the state is complete). A check asked for shows in the next
// status read: the engine runs the calls made to it in their order. A check
// that finds changed pieces may see them fetched again before the next
// tick: they have been written since.
CompletionStep StepCompletion(CompletionCheck& check, libtorrent::torrent_status::state_t state,
                              bool paused, const std::function<bool()>& writtenSinceChecked);

// The tick's step for the download, with the engine: asks for the check
// when it is due, and then reads `status` again, so that the tick shows the
// check under way. When the check found changed pieces, `told` is the text
// for the user.
CompletionStep AdvanceCompletion(const libtorrent::torrent_handle& torrent,
                                 libtorrent::torrent_status& status, std::optional<std::string>& told);

// Why the download is to stop when the disk back end noted one of its files
// changed by another program, in the words of StoppedText; nothing otherwise.
std::optional<std::string> ChangedFileText(const libtorrent::torrent_handle& torrent);
