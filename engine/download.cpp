#include "download.h"

#include "app_state.h"
#include "package.h"
#include "resume_file.h"
#include "web_seed_policy.h"

#include <libtorrent/bencode.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>

#include <filesystem>
#include <iterator>
#include <vector>

namespace {

// The engine trusts resume data whose file sizes match, without hashing.
// Saved for another folder, or for files changed since, its piece claims
// would declare a same-sized stranger's or an edited file complete: drop
// them and let the engine check the files.
void ForgetPiecesOfChangedFiles(ResumeData& resume, const libtorrent::file_storage& files,
                                const std::string& destination) {
  libtorrent::add_torrent_params& params = resume.params;
  if (params.save_path.empty()) return;  // no resume data
  if (params.save_path == destination && resume.stamps == StampFiles(files, destination)) return;
  ForgetPieces(params);
}

libtorrent::torrent_handle Add(libtorrent::session& session, ResumeData resume,
                               const libtorrent::entry& metadata, const std::string& destination) {
  std::vector<char> bytes;
  libtorrent::bencode(std::back_inserter(bytes), metadata);
  auto info = std::make_shared<libtorrent::torrent_info>(bytes, libtorrent::from_span);
  ForgetPiecesOfChangedFiles(resume, info->files(), destination);
  libtorrent::add_torrent_params& params = resume.params;
  params.ti = std::move(info);
  params.save_path = destination;
  params.storage_mode = libtorrent::storage_mode_sparse;
  // Resume data remembers the pause of the last shutdown, and the upload-only
  // mode the engine falls into when it cannot write. Its lists of trackers
  // and web seeds would replace the package's: an engine that dropped a
  // misbehaving web seed would then save a download without it.
  params.flags &= ~(libtorrent::torrent_flags::paused | libtorrent::torrent_flags::auto_managed |
                    libtorrent::torrent_flags::upload_mode |
                    libtorrent::torrent_flags::override_trackers |
                    libtorrent::torrent_flags::override_web_seeds);
  // Nor are its web seeds added to the package's: the engine keeps both
  // copies of a seed, and two connections to one server fetched the same
  // pieces twice.
  params.url_seeds.clear();
  params.http_seeds.clear();
  // Small ranges from the web seeds until the trackers' word on peers.
  if (NamesTrackers(*params.ti)) SetWebSeedRequestBytes(session, kCautiousRequestBytes);
  return session.add_torrent(std::move(params));
}

}  // namespace

bool AddDownload(libtorrent::session& session, const libtorrent::entry& metadata,
                 const std::string& destination, libtorrent::torrent_handle& torrent) {
  try {
    libtorrent::entry::dictionary_type info;
    std::string name;
    LookupDictionary(metadata.dict(), "info", info);
    LookupString(info, "name", name);
    std::optional<std::filesystem::path> resumePath = GetResumePath(name);
    if (resumePath && std::filesystem::exists(*resumePath)) {
      try {
        torrent = Add(session, ReadResumeFile(*resumePath), metadata, destination);
        return true;
      } catch (const std::exception&) {
        std::filesystem::remove(*resumePath);  // unusable: start without it
      }
    }
    torrent = Add(session, {}, metadata, destination);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
