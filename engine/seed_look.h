// A closer look of the program's own at a web seed. The engine reports what
// went wrong with a web seed in its own terms and keeps the server's answer
// to itself: an answer whose range it did not ask for ends the connection
// with "invalid range", an answer encoded as gzip is taken as the file's
// bytes and fails the hash check, a TLS handshake that never ends is a
// connection that never ends. So the program makes one connection of its
// own to the seed, and at most one small request, and reads what happened:
// whether it connected, whether the handshake ended and what the
// certificate's verification said, and the head of the answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <optional>
#include <string>

// Where a web seed's address leads: host, port and the path asked for.
struct SeedAddress {
  std::string host;
  int port = 0;
  bool secure = false;  // https
  std::string target;   // the path, "/" when the address names none
};

// The parts of an http or https address; none for another scheme.
std::optional<SeedAddress> SeedAddressOf(const std::string& url);

// `path` (a file's path in the package, '/' between folders) as the engine
// puts it after a seed's address that ends with '/': percent-encoded.
std::string EscapedFilePath(const std::string& path);

// A byte range asked for, both ends included.
struct ByteRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

// The head of an answer: its status and the headers that say what the body is.
struct SeedAnswer {
  int status = 0;
  std::string contentEncoding;
  std::string contentRange;
  std::string contentType;
};

struct SeedLook {
  bool secure = false;  // https: a handshake was to be made
  bool connected = false;
  bool secured = false;  // https: the handshake ended
  std::optional<long> verifyResult;  // https: OpenSSL's verdict on the certificate, once secured
  std::optional<SeedAnswer> answer;  // the head of the answer, when a range was asked for
};

// The longest a look takes: the name lookup, the connection, the handshake
// and the answer's head.
constexpr std::chrono::seconds kLongestLook{5};

// Looks at the seed at `at` on a thread of its own: connects, shakes hands
// (https; the certificate is checked against the machine's store and for
// the host asked for, and the handshake goes on whatever the verdict), and
// asks for `range` of the target when one is given.
std::future<SeedLook> LookAtSeed(const SeedAddress& at, const std::optional<ByteRange>& range);
