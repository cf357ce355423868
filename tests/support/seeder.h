// Settings of a seeding libtorrent peer on 127.0.0.1:6881 for tests and the
// bench: nothing that would look for peers beyond loopback, and announces as
// often as the loopback Tracker asks, so that it stays listed there.
#pragma once

#include <libtorrent/settings_pack.hpp>

libtorrent::settings_pack LoopbackSeederSettings();
