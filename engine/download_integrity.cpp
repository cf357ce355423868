/*
 * Works out, from the state on each tick and one remembered flag, whether a download that looks
 * complete is shown, first checked against its files, or reported as changed.
 */
#include "download_integrity.h"

#include "status.h"

CompletionStep StepCompletion(CompletionCheck& check, libtorrent::torrent_status::state_t state,
                              bool paused, const std::function<bool()>& writtenSinceChecked) {
  using State = libtorrent::torrent_status::state_t;
  // Tested first so that the flag lasts through the whole check: only the first status with
  // another state clears it.
  if (state == State::checking_files || state == State::checking_resume_data) {
    return CompletionStep::kWait;
  }
  if (check.checking) {
    check.checking = false;
    // A file error during the check stops the download, and is told as such.
    if (paused) return CompletionStep::kWait;
    return IsComplete(state) && !writtenSinceChecked() ? CompletionStep::kShow
                                                       : CompletionStep::kChanged;
  }
  if (paused || !IsComplete(state)) return CompletionStep::kWait;
  if (!writtenSinceChecked()) return CompletionStep::kShow;
  check.checking = true;
  return CompletionStep::kCheck;
}
