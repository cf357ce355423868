/*
 * Turns off what libtorrent would do by itself to find peers or map ports, and takes the shortest
 * announce interval from Tracker, so that the two change together.
 */
#include "seeder.h"

#include "loopback.h"

libtorrent::settings_pack LoopbackSeederSettings() {
  libtorrent::settings_pack settings;
  settings.set_str(libtorrent::settings_pack::listen_interfaces, "127.0.0.1:6881");
  settings.set_bool(libtorrent::settings_pack::enable_dht, false);
  settings.set_bool(libtorrent::settings_pack::enable_lsd, false);
  settings.set_bool(libtorrent::settings_pack::enable_upnp, false);
  settings.set_bool(libtorrent::settings_pack::enable_natpmp, false);
  settings.set_int(libtorrent::settings_pack::min_announce_interval, Tracker::kAnnounceInterval);
  return settings;
}
