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
#include <vector>

namespace {

// The engine answers a resume-data request with an alert, normally within
// milliseconds; a shutdown must not wait on it for ever.
const std::chrono::seconds kResumeDataWait{10};
// Letting go of the files waits for the data just written to reach the
// disk: a GiB takes a minute or two on a slow USB stick.
const std::chrono::minutes kFlushWait{5};

bool s_progressNotKeptTold = false;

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

libtorrent::add_torrent_params TakeResumeData(libtorrent::session& session,
                                              const libtorrent::torrent_handle& torrent) {
  libtorrent::add_torrent_params params;
  auto answered = [&](libtorrent::alert* alert) {
    if (auto* saved = libtorrent::alert_cast<libtorrent::save_resume_data_alert>(alert)) {
      if (saved->handle == torrent) params = std::move(saved->params);
      return saved->handle == torrent;
    }
    if (auto* failed = libtorrent::alert_cast<libtorrent::save_resume_data_failed_alert>(alert)) {
      if (failed->handle == torrent) throw libtorrent::system_error(failed->error);
    }
    return false;
  };
  torrent.save_resume_data();
  WaitForAnswer(session, kResumeDataWait, answered, "the engine gave no resume data");
  return params;
}

// Has the disk back end let go of the download's files: it answers once the
// data written into them is on the disk, and it has looked at each file for
// changes that another program made.
void SettleFiles(libtorrent::session& session, const libtorrent::torrent_handle& torrent) {
  auto answered = [&](libtorrent::alert* alert) {
    auto* flushed = libtorrent::alert_cast<libtorrent::cache_flushed_alert>(alert);
    return flushed && flushed->handle == torrent;
  };
  torrent.flush_cache();
  WaitForAnswer(session, kFlushWait, answered, "the engine did not let go of the files");
}

bool AnyFileChanged(const libtorrent::file_storage& files, const std::string& folder) {
  for (libtorrent::file_index_t file : files.file_range()) {
    if (IsChangedFile(files.file_path(file, folder))) return true;
  }
  return false;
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
  s_progressNotKeptTold = true;
  MessageBoxA(g_mainWindow, ("Progress will not be kept: " + why + ".").c_str(), "Resume Problem!",
              MB_ICONWARNING);
}

void SaveResumeData(libtorrent::torrent_handle torrent) {
  try {
    torrent.pause();
    // Taken before the files are settled, so that every piece it counts is
    // on the disk before the resume file replaces the old one.
    ResumeData resume{TakeResumeData(*g_session, torrent), {}};
    SettleFiles(*g_session, torrent);
    if (std::shared_ptr<const libtorrent::torrent_info> info = torrent.torrent_file()) {
      // Paused and settled: the files stay as they are stamped now, and a
      // file that another program changed while the download ran has
      // pieces that are no longer what the engine counted.
      resume.stamps = StampFiles(info->files(), resume.params.save_path);
      if (AnyFileChanged(info->files(), resume.params.save_path)) ForgetPieces(resume.params);
    }
    std::optional<std::filesystem::path> path = GetResumePath(g_torrentName);
    if (path && !WriteResumeFile(*path, EncodeResumeData(resume))) {
      throw std::runtime_error("cannot write " + Utf8FromPath(*path));
    }
  } catch (const std::exception& error) {
    // The shutdown goes on regardless: the session is deleted next. A user
    // told at the start that progress will not be kept is not told again.
    if (!s_progressNotKeptTold) OutputDebugStringA(("Quillow: resume data not saved: " + std::string(error.what())).c_str());
  }
}
