#include "download.h"

#include "app_state.h"
#include "disk_changes.h"
#include "engine_paths.h"
#include "resume_file.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>

#include <windows.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// The engine answers a resume-data request with an alert, normally within
// milliseconds; a shutdown must not wait on it for ever.
const std::chrono::seconds kResumeDataWait{10};
// Letting go of the files waits for the data just written to reach the
// disk: a GiB takes a minute or two on a slow USB stick.
const std::chrono::minutes kFlushWait{5};
// While the download runs, its resume data is saved (or, while pieces are
// still written, tried) this often when it changed: a resume folder that
// stopped taking it (a full disk, one made read-only) is found out while
// the user can still act, and a complete download that ends without a
// shutdown keeps the folder.
const std::chrono::minutes kSavePeriod{1};

// What the user was told: that progress is not kept (at the start, or at a
// save that failed while the download ran), and whether that still stands,
// no save having succeeded since.
bool s_notKeptTold = false;
bool s_notKeptStands = false;

// A save while the download runs: its resume data is asked for, then the
// files are settled, then it is written; each step follows the engine's
// answer to the one before, read from the status ticks' news.
enum class SaveStep { kNone, kTaking, kSettling };
SaveStep s_step = SaveStep::kNone;
std::optional<std::chrono::steady_clock::time_point> s_lastSaveBegun;
libtorrent::add_torrent_params s_taken;
// The last save failed: the next is due though nothing changed since.
bool s_lastSaveFailed = false;
// The save under way began while the download still wrote into its files.
bool s_stillWriting = false;

void TellProgressNotKept(const std::string& text) {
  s_notKeptTold = s_notKeptStands = true;
  MessageBoxA(g_mainWindow, text.c_str(), "Resume Problem!", MB_ICONWARNING);
}

// Pops the engine's alerts until `answered` takes one (at most `wait`).
template <typename Answered>
void WaitForAnswer(libtorrent::session& session, std::chrono::steady_clock::duration wait,
                   Answered answered, const char* missing) {
  auto deadline = std::chrono::steady_clock::now() + wait;
  std::vector<libtorrent::alert*> alerts;
  while (std::chrono::steady_clock::now() < deadline) {
    session.wait_for_alert(std::chrono::milliseconds(100));
    session.pop_alerts(&alerts);
    for (libtorrent::alert* alert : alerts) {
      if (answered(alert)) return;
    }
  }
  throw std::runtime_error(missing);
}

// The download's resume data when `alert` brings it; throws when it tells
// that the engine could not give it.
libtorrent::add_torrent_params* TakenResumeData(libtorrent::alert* alert,
                                                const libtorrent::torrent_handle& torrent) {
  if (auto* saved = libtorrent::alert_cast<libtorrent::save_resume_data_alert>(alert)) {
    return saved->handle == torrent ? &saved->params : nullptr;
  }
  auto* failed = libtorrent::alert_cast<libtorrent::save_resume_data_failed_alert>(alert);
  if (failed && failed->handle == torrent) throw libtorrent::system_error(failed->error);
  return nullptr;
}

// Whether `alert` tells that the disk back end let go of the download's
// files: the data written into them is on the disk, and it has looked at
// each file for changes that another program made. (One the engine asked
// for itself, at completion, covers every piece too.)
bool FilesSettled(libtorrent::alert* alert, const libtorrent::torrent_handle& torrent) {
  auto* flushed = libtorrent::alert_cast<libtorrent::cache_flushed_alert>(alert);
  return flushed && flushed->handle == torrent;
}

libtorrent::add_torrent_params TakeResumeData(libtorrent::session& session,
                                              const libtorrent::torrent_handle& torrent) {
  libtorrent::add_torrent_params params;
  auto answered = [&](libtorrent::alert* alert) {
    libtorrent::add_torrent_params* taken = TakenResumeData(alert, torrent);
    if (taken) params = std::move(*taken);
    return taken != nullptr;
  };
  torrent.save_resume_data();
  WaitForAnswer(session, kResumeDataWait, answered, "the engine gave no resume data");
  return params;
}

void SettleFiles(libtorrent::session& session, const libtorrent::torrent_handle& torrent) {
  torrent.flush_cache();
  WaitForAnswer(session, kFlushWait, [&](libtorrent::alert* alert) { return FilesSettled(alert, torrent); },
                "the engine did not let go of the files");
}

// A save begun while the download ran ends first: its answers would be
// taken for the shutdown's own.
void EndRunningSave(libtorrent::session& session, const libtorrent::torrent_handle& torrent) {
  const SaveStep step = std::exchange(s_step, SaveStep::kNone);
  if (step == SaveStep::kTaking) {
    WaitForAnswer(session, kResumeDataWait,
                  [&](libtorrent::alert* alert) { return TakenResumeData(alert, torrent) != nullptr; },
                  "the engine gave no resume data");
  } else if (step == SaveStep::kSettling) {
    WaitForAnswer(session, kFlushWait, [&](libtorrent::alert* alert) { return FilesSettled(alert, torrent); },
                  "the engine did not let go of the files");
  }
}

bool AnyFileChanged(const libtorrent::file_storage& files, const std::string& folder) {
  for (libtorrent::file_index_t file : files.file_range()) {
    if (IsChangedFile(files.file_path(file, folder))) return true;
  }
  return false;
}

// Writes resume data taken before the files were settled, so that every
// piece it counts is on the disk before the resume file replaces the old
// one. Throws with the reason when it cannot be written.
void WriteResumeData(const libtorrent::torrent_handle& torrent, libtorrent::add_torrent_params params) {
  ResumeData resume{std::move(params), {}};
  if (std::shared_ptr<const libtorrent::torrent_info> info = torrent.torrent_file()) {
    // A file that another program changed while the download ran has
    // pieces that are no longer what the engine counted. A file written
    // into after its stamp (the download still runs) is checked at the
    // next start.
    resume.stamps = StampFiles(info->files(), resume.params.save_path);
    if (AnyFileChanged(info->files(), resume.params.save_path)) ForgetPieces(resume.params);
  }
  std::optional<std::filesystem::path> path = GetResumePath(g_torrentName);
  if (!path) return;  // a folder not the user's alone keeps nothing: told at the start
  std::error_code why;
  if (!WriteResumeFile(*path, EncodeResumeData(resume), why)) {
    throw std::system_error(why, Utf8FromPath(*path) + " cannot be written");
  }
  s_notKeptStands = s_lastSaveFailed = false;
}

// While the download still writes into its files, settling them would look
// at them under those writes; the resume folder is only tried with the data
// then: a copy written beside the resume file and removed again. The files
// are settled and the resume file replaced once nothing more is written
// into them, and at the shutdown. Throws with the reason when the folder
// cannot take it.
void TryResumeFolder(const libtorrent::add_torrent_params& params) {
  std::optional<std::filesystem::path> path = GetResumePath(g_torrentName);
  if (!path) return;  // told at the start
  std::filesystem::path trial = *path;
  trial += ".trial";
  std::error_code why;
  const bool written = WriteResumeFile(trial, EncodeResumeData(ResumeData{params, {}}), why);
  std::error_code ignored;
  std::filesystem::remove(trial, ignored);
  if (!written) throw std::system_error(why, Utf8FromPath(*path) + " cannot be written");
  s_lastSaveFailed = false;
}

// Whether a save may begin: none is under way, the download runs (not
// paused, not being checked: a check is not to be settled under) and
// changed since the last save that succeeded, and the last began a period
// ago.
bool SaveDue(const libtorrent::torrent_status& status, std::chrono::steady_clock::time_point now) {
  using State = libtorrent::torrent_status::state_t;
  const bool runs = (status.state == State::downloading || status.state == State::finished ||
                     status.state == State::seeding) &&
                    !(status.flags & libtorrent::torrent_flags::paused) && !status.errc;
  return s_step == SaveStep::kNone && runs && (status.need_save_resume || s_lastSaveFailed) &&
         (!s_lastSaveBegun || now - *s_lastSaveBegun >= kSavePeriod);
}

// The next step of the save under way, when `alert` is the engine's answer.
void StepSave(libtorrent::alert* alert, const libtorrent::torrent_handle& torrent) {
  if (s_step == SaveStep::kTaking) {
    if (libtorrent::add_torrent_params* taken = TakenResumeData(alert, torrent)) {
      if (s_stillWriting) {
        s_step = SaveStep::kNone;
        TryResumeFolder(*taken);
        return;
      }
      s_taken = std::move(*taken);
      s_step = SaveStep::kSettling;
      torrent.flush_cache();
    }
  } else if (s_step == SaveStep::kSettling && FilesSettled(alert, torrent)) {
    s_step = SaveStep::kNone;
    WriteResumeData(torrent, std::move(s_taken));
  }
}

}  // namespace

void WarnIfProgressNotKept() {
  std::string why;
  try {
    std::optional<std::string> notKept = WhyProgressNotKept();
    if (!notKept) return;
    why = "the resume folder " + *notKept;
  } catch (const std::exception& error) {
    why = error.what();
  }
  TellProgressNotKept("Progress will not be kept: " + why + ".");
}

void KeepResumeData(const std::vector<libtorrent::alert*>& news,
                    const libtorrent::torrent_status& status, std::chrono::steady_clock::time_point now) {
  try {
    for (libtorrent::alert* alert : news) StepSave(alert, g_torrent);
    // A save whose answer never came (as long as the shutdown would wait)
    // failed: the next may begin.
    if (s_step != SaveStep::kNone && now - *s_lastSaveBegun >= kResumeDataWait + kFlushWait) {
      throw std::runtime_error("the engine did not answer");
    }
    if (!SaveDue(status, now)) return;
    s_stillWriting = status.state == libtorrent::torrent_status::downloading;
    s_lastSaveBegun = now;
    s_step = SaveStep::kTaking;
    g_torrent.save_resume_data();
  } catch (const std::exception& error) {
    s_step = SaveStep::kNone;
    s_lastSaveFailed = true;
    // Told once; the next saves go on trying, and one that succeeds says nothing.
    if (!s_notKeptTold) {
      TellProgressNotKept("Progress is not being kept: " + std::string(error.what()) +
                          ". Saving it is tried again every minute.");
    }
  }
}

void SaveResumeData(libtorrent::torrent_handle torrent) {
  try {
    EndRunningSave(*g_session, torrent);
    torrent.pause();
    libtorrent::add_torrent_params params = TakeResumeData(*g_session, torrent);
    SettleFiles(*g_session, torrent);
    WriteResumeData(torrent, std::move(params));
  } catch (const std::exception& error) {
    // The shutdown goes on regardless: the session is deleted next. A user
    // whom a box told that progress is not kept, and no save since proved
    // otherwise, is not told again.
    if (!s_notKeptStands) TellProgressNotKept("Progress was not kept: " + std::string(error.what()) + ".");
  }
}
