// The one engine session of the program.
#pragma once

#include <libtorrent/fwd.hpp>
#include <libtorrent/session_params.hpp>

// The program's session: client "QX" 1.0.0.2, listening on the first free
// port from 1538 to 31337 of every IPv4 interface, no rate limits, 500
// connections, local discovery and port mapping, no DHT, a 4 MiB receive
// buffer per socket.
libtorrent::session_params SessionParams();

// A new session with those settings; null on any failure, never throws.
libtorrent::session* StartSession();

// While the download is settled (nothing moves until the engine has news)
// the engine's own tick, which serves connections, slows to once every 5 s;
// news brings back the session's.
void PaceEngineTick(libtorrent::session& session, bool settled);
