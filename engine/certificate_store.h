// The certificates a secure connection of the program trusts: the machine's
// own, as the engine's. certificate_store_posix.cpp: OpenSSL's default paths
// (the system's CA folder); certificate_store_win32.cpp: Windows' ROOT
// store, which the engine loads into its own context on Windows.
#pragma once

#include <boost/asio/ssl/context.hpp>

// False when the machine's certificates cannot be had.
bool TrustMachineCertificates(boost::asio::ssl::context& context);
