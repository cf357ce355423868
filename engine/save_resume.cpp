#include "download.h"

#include "app_state.h"
#include "resume_file.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>

#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The engine answers a resume-data request with an alert, normally within
// milliseconds; a shutdown must not wait on it for ever.
const std::chrono::seconds kResumeDataWait{10};

libtorrent::add_torrent_params TakeResumeData(libtorrent::session& session,
                                              const libtorrent::torrent_handle& torrent) {
  torrent.save_resume_data(libtorrent::torrent_handle::flush_disk_cache);
  auto deadline = std::chrono::steady_clock::now() + kResumeDataWait;
  std::vector<libtorrent::alert*> alerts;
  while (std::chrono::steady_clock::now() < deadline) {
    session.wait_for_alert(std::chrono::milliseconds(100));
    session.pop_alerts(&alerts);
    for (libtorrent::alert* alert : alerts) {
      if (auto* saved = libtorrent::alert_cast<libtorrent::save_resume_data_alert>(alert)) {
        if (saved->handle == torrent) return saved->params;
      }
      if (auto* failed = libtorrent::alert_cast<libtorrent::save_resume_data_failed_alert>(alert)) {
        if (failed->handle == torrent) throw libtorrent::system_error(failed->error);
      }
    }
  }
  throw std::runtime_error("the engine gave no resume data");
}

}  // namespace

void SaveResumeData(libtorrent::torrent_handle torrent) {
  try {
    torrent.pause();
    ResumeData resume{TakeResumeData(*g_session, torrent), {}};
    // Paused and flushed: the files stay as they are stamped now.
    if (std::shared_ptr<const libtorrent::torrent_info> info = torrent.torrent_file()) {
      resume.stamps = StampFiles(info->files(), resume.params.save_path);
    }
    std::optional<std::filesystem::path> path = GetResumePath(g_torrentName);
    if (path && !WriteResumeFile(*path, EncodeResumeData(resume))) {
      throw std::runtime_error("cannot write " + path->string());
    }
  } catch (const std::exception& error) {
    // The shutdown goes on regardless: the session is deleted next.
    OutputDebugStringA(("Quillow: resume data not saved: " + std::string(error.what())).c_str());
  }
}
