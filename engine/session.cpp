#include "session.h"

#include "disk_back_end.h"
#include "engine_paths.h"
#include "web_seed_policy.h"

#include <libtorrent/alert.hpp>
#include <libtorrent/fingerprint.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>

libtorrent::session_params SessionParams() {
  namespace alert = libtorrent::alert_category;
  const int kFirstPort = 1538;
  const int kLastPort = 31337;

  libtorrent::settings_pack settings;
  settings.set_str(libtorrent::settings_pack::peer_fingerprint,
                   libtorrent::generate_fingerprint("QX", 1, 0, 0, 2));
  settings.set_str(libtorrent::settings_pack::listen_interfaces,
                   "0.0.0.0:" + std::to_string(kFirstPort));
  settings.set_int(libtorrent::settings_pack::max_retry_port_bind, kLastPort - kFirstPort);
  settings.set_int(libtorrent::settings_pack::upload_rate_limit, 0);
  settings.set_int(libtorrent::settings_pack::download_rate_limit, 0);
  settings.set_int(libtorrent::settings_pack::connections_limit, 500);
  settings.set_bool(libtorrent::settings_pack::enable_lsd, true);
  settings.set_bool(libtorrent::settings_pack::enable_natpmp, true);
  settings.set_bool(libtorrent::settings_pack::enable_upnp, true);
  settings.set_bool(libtorrent::settings_pack::enable_dht, false);
  // Connections made and ended are news: a peer that arrives while nothing
  // moves wakes the status timer (it comes attached to the download only once
  // its handshake arrives), and the end of a web seed's connection says why
  // the seed cannot serve (a failed TLS handshake among them).
  settings.set_int(libtorrent::settings_pack::alert_mask,
                   alert::error | alert::peer | alert::port_mapping | alert::storage |
                       alert::tracker | alert::status | alert::ip_block |
                       alert::performance_warning | alert::connect);
  // Peers are reached over TCP, as the program always did; uTP crawls on a
  // fast link. Peers that come in over uTP are still taken.
  settings.set_bool(libtorrent::settings_pack::enable_outgoing_utp, false);
  // Closing tells the trackers that the download stopped; one that takes the
  // message and never answers holds the process (and the single-instance
  // lock) only this long. A live tracker answers in milliseconds.
  settings.set_int(libtorrent::settings_pack::stop_tracker_timeout, 1);
  // The engine reads all a socket holds in one go; left to grow, the kernel's
  // buffer for a fast peer reached 32 MiB and so did the engine's copy of it.
  // 4 MiB still keeps 40 MB/s flowing from a single peer 100 ms away.
  settings.set_int(libtorrent::settings_pack::recv_socket_buffer_size, 4 * 1024 * 1024);
  // A web seed is asked for at most this much at a time (the engine's
  // default is 16 MiB): a request cut short when the web seeds are held
  // back has cost the server less.
  settings.set_int(libtorrent::settings_pack::urlseed_max_request_bytes, kRequestBytes);

  libtorrent::session_params params(std::move(settings));
  params.disk_io_constructor = MakeDiskBackEnd;
  return params;
}

libtorrent::session* StartSession() {
  KeepEnginePathsInUtf8();
  try {
    return new libtorrent::session(SessionParams());
  } catch (...) {
    return nullptr;
  }
}

void PaceEngineTick(libtorrent::session& session, bool settled) {
  // Milliseconds. The tick hands out bandwidth and times out connections, and
  // a settled download has none; whatever comes (a peer, a tracker's answer)
  // is news, which puts the tick back to its pace. Each wake-up of a process
  // that has loaded WebKit costs about 1 ms of CPU on the machines we measure.
  const int kSettledTick = 5000;
  const int tick = settled ? kSettledTick
                           : SessionParams().settings.get_int(libtorrent::settings_pack::tick_interval);
  libtorrent::settings_pack settings;
  settings.set_int(libtorrent::settings_pack::tick_interval, tick);
  session.apply_settings(std::move(settings));
}
