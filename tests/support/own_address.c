/* Gives a process a loopback address of its own, for the swarm's test and bench/swarm: many copies
 * of the program on one machine, each seen by the tracker, the web server and
 * the other copies as a host apart. Loaded with LD_PRELOAD; the address comes
 * from QUILLOW_OWN_ADDRESS (an IPv4 address in 127.0.0.0/8).
 *
 * - bind of an IPv4 socket to 0.0.0.0 or 127.0.0.1 binds to the own address
 *   instead. The program listens on 0.0.0.0, from port 1538 up, which the
 *   engine turns into a socket on each interface's address: in the bench's
 *   network namespace, loopback's 127.0.0.1 alone. Its connections then leave
 *   from that socket's address.
 * - connect of an IPv4 socket that is not bound yet first binds it to the own
 *   address, port 0, so the connection leaves from that address.
 *
 * Anything else passes through unchanged. Without the variable, the shim does
 * nothing. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

static int (*s_bind)(int, const struct sockaddr*, socklen_t);
static int (*s_connect)(int, const struct sockaddr*, socklen_t);
static in_addr_t s_own = INADDR_ANY;  /* network order; INADDR_ANY: none set */

/* Read once at load, before the program starts any thread. */
__attribute__((constructor)) static void ReadOwnAddress(void) {
  s_bind = (int (*)(int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "bind");
  s_connect = (int (*)(int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "connect");
  const char* text = getenv("QUILLOW_OWN_ADDRESS");
  if (!text) return;
  struct in_addr parsed;
  if (inet_pton(AF_INET, text, &parsed) != 1) {
    fprintf(stderr, "own_address: QUILLOW_OWN_ADDRESS=%s is no IPv4 address\n", text);
    abort();  /* a copy on the shared address would spoil the measurement */
  }
  s_own = parsed.s_addr;
}

int bind(int fd, const struct sockaddr* address, socklen_t length) {
  if (s_own != INADDR_ANY && address && address->sa_family == AF_INET &&
      length >= sizeof(struct sockaddr_in)) {
    struct sockaddr_in moved;
    memcpy(&moved, address, sizeof moved);
    if (moved.sin_addr.s_addr == htonl(INADDR_ANY) || moved.sin_addr.s_addr == htonl(INADDR_LOOPBACK)) {
      moved.sin_addr.s_addr = s_own;
      return s_bind(fd, (const struct sockaddr*)&moved, sizeof moved);
    }
  }
  return s_bind(fd, address, length);
}

int connect(int fd, const struct sockaddr* address, socklen_t length) {
  struct sockaddr_in local;
  socklen_t localLength = sizeof local;
  if (s_own != INADDR_ANY && address && address->sa_family == AF_INET &&
      getsockname(fd, (struct sockaddr*)&local, &localLength) == 0 && local.sin_family == AF_INET &&
      local.sin_addr.s_addr == htonl(INADDR_ANY) && local.sin_port == 0) {
    /* Not bound yet: bound here, port 0 (the kernel picks one). */
    local.sin_addr.s_addr = s_own;
    if (s_bind(fd, (const struct sockaddr*)&local, sizeof local) != 0) return -1;
  }
  return s_connect(fd, address, length);
}
