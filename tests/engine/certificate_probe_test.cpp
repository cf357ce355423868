// The closer look at a server whose certificate the engine did not trust:
// a TLS server on 127.0.0.1 shows certificates made here, one fault each,
// against a store that holds only this test's authority.
#include "certificate_probe.h"
#include "loopback.h"
#include "test_certificates.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace {

const int kPort = 8443;
const SeedAddress kServer{"127.0.0.1", kPort, true, "/"};

// Serves one TLS handshake on 127.0.0.1:kPort with `certificate`.
class TlsServer {
 public:
  TlsServer(X509* certificate, EVP_PKEY* key) : socket_(ListenOnLoopback(kPort)) {
    context_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context_, certificate);
    SSL_CTX_use_PrivateKey(context_, key);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TlsServer() {
    thread_.join();
    SSL_CTX_free(context_);
    close(socket_);
  }

 private:
  void Serve() {
    pollfd waiting{socket_, POLLIN, 0};
    if (poll(&waiting, 1, 10000) <= 0) return;
    int client = accept(socket_, nullptr, nullptr);
    if (client < 0) return;
    SSL* ssl = SSL_new(context_);
    SSL_set_fd(ssl, client);
    if (SSL_accept(ssl) == 1) SSL_shutdown(ssl);
    SSL_free(ssl);
    close(client);
  }

  int socket_;
  SSL_CTX* context_;
  std::thread thread_;
};

TEST(CertificateProbeTest, SaysWhatIsWrongWithTheServersCertificate) {
  ASSERT_TRUE(LoopbackOnly()) << "run inside a private network namespace (private-network)";
  signal(SIGPIPE, SIG_IGN);  // the server's goodbye may find the probe gone
  ScratchFolder scratch;
  Key authorityKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Certificate authority = Make(authorityKey.get(), "Quillow test authority", nullptr, -kDay, kDay);
  // The machine's store, as the program points OpenSSL at it: this authority alone.
  const std::string store = (scratch.path() / "authority.pem").string();
  FILE* file = std::fopen(store.c_str(), "w");
  PEM_write_X509(file, authority.get());
  std::fclose(file);
  setenv("SSL_CERT_FILE", store.c_str(), 1);
  setenv("SSL_CERT_DIR", scratch.path().c_str(), 1);

  Key strangerKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Certificate stranger = Make(strangerKey.get(), "A stranger", nullptr, -kDay, kDay);
  const struct {
    const char* what;
    Certificate certificate;
    std::optional<std::string> words;
  } cases[] = {
      {"trusted", Make(key.get(), "127.0.0.1", "127.0.0.1", -kDay, kDay, authority.get(), authorityKey.get()),
       std::nullopt},
      {"self-signed", Make(key.get(), "127.0.0.1", "127.0.0.1", -kDay, kDay), "it is self-signed"},
      {"expired", Make(key.get(), "127.0.0.1", "127.0.0.1", -2 * kDay, -kDay, authority.get(), authorityKey.get()),
       "it has expired"},
      {"another host", Make(key.get(), "127.0.0.2", "127.0.0.2", -kDay, kDay, authority.get(), authorityKey.get()),
       "it is for another host"},
      {"a stranger's", Make(key.get(), "127.0.0.1", "127.0.0.1", -kDay, kDay, stranger.get(), strangerKey.get()),
       "it was issued by an authority this machine does not know"},
  };
  for (const auto& c : cases) {
    TlsServer server(c.certificate.get(), key.get());
    EXPECT_EQ(CertificateFault(LookAtSeed(kServer, std::nullopt).get()), c.words) << c.what;
  }
  // No server: nothing is found, and the wait is bounded.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CertificateFault(LookAtSeed(kServer, std::nullopt).get()), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kLongestLook + std::chrono::seconds(1));
}

}  // namespace
