// The C++ runtime linked into the program was built against the C library of
// this machine (2.36), newer than the oldest the program runs on (2.35): its
// std::random_device, which the engine seeds itself from, calls arc4random,
// which that C library brought. This definition takes its place in the
// program, on getrandom (there since 2.25), so that the program does not
// require the newer C library. It is not exported: libraries the program
// loads keep the C library's own.
#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" std::uint32_t arc4random() noexcept {
  std::uint32_t value;
  ssize_t got;
  while ((got = getrandom(&value, sizeof value, 0)) != sizeof value) {
    if (got < 0 && errno != EINTR) {
      std::perror("getrandom");
      std::abort();  // as the C library's own arc4random does when no randomness is to be had
    }
  }
  return value;
}
