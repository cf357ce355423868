// What is wrong with a server's certificate. The engine refuses a web seed
// whose certificate does not verify and says only "certificate verify
// failed": OpenSSL's verify result, which says why (self-signed, expired,
// made for another host), stays inside the engine. So the program makes one
// handshake of its own with that server, against the same store, and reads
// the result.
#pragma once

#include <chrono>
#include <future>
#include <optional>
#include <string>

// Words for OpenSSL's verify result `result` ("it has expired"); none when
// the certificate verified.
std::optional<std::string> CertificateFaultWords(long result);

// The longest a probe takes: the name lookup, the connection and the handshake.
constexpr std::chrono::seconds kLongestCertificateProbe{5};

// Starts a handshake with `host`:`port` on a thread of its own and answers
// the words for what is wrong with the server's certificate; none when the
// certificate verified or no handshake could be made in time.
std::future<std::optional<std::string>> ProbeCertificate(const std::string& host, int port);
