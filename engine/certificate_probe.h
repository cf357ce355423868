// What is wrong with a server's certificate. The engine refuses a web seed
// whose certificate does not verify and says only "certificate verify
// failed": OpenSSL's verify result, which says why (self-signed, expired,
// made for another host), stays inside the engine. So the program makes one
// handshake of its own with that server, against the same store
// (seed_look.h), and reads the result.
#pragma once

#include "seed_look.h"

#include <optional>
#include <string>

// Words for OpenSSL's verify result `result` ("it has expired"); none when
// the certificate verified.
std::optional<std::string> CertificateFaultWords(long result);

// The words for what a look at a server found wrong with its certificate;
// none when the certificate verified or no handshake could be made in time.
std::optional<std::string> CertificateFault(const SeedLook& look);
