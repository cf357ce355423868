// The closer look on Windows: the probe trusts what Windows' ROOT store
// trusts, as the engine does. A TLS server on 127.0.0.1 shows certificates
// made here; this test's authority is put into the ROOT store of the user
// it runs as (under Wine, its own prefix's: real Windows would ask first).
#include "certificate_probe.h"
#include "test_certificates.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>

#include <windows.h>
#include <wincrypt.h>

#include <chrono>
#include <thread>

namespace {

namespace asio = boost::asio;

const int kPort = 8443;

// Serves one TLS handshake on 127.0.0.1:kPort with `certificate`.
class TlsServer {
 public:
  TlsServer(X509* certificate, EVP_PKEY* key)
      : context_(asio::ssl::context::tls_server),
        acceptor_(io_, {asio::ip::make_address("127.0.0.1"), kPort}) {
    SSL_CTX_use_certificate(context_.native_handle(), certificate);
    SSL_CTX_use_PrivateKey(context_.native_handle(), key);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TlsServer() { thread_.join(); }

 private:
  void Serve() {
    asio::ssl::stream<asio::ip::tcp::socket> stream(io_, context_);
    acceptor_.async_accept(stream.lowest_layer(), [&](const boost::system::error_code& accepted) {
      if (!accepted) stream.async_handshake(asio::ssl::stream_base::server, [](const auto&) {});
    });
    io_.run_for(std::chrono::seconds(10));
  }

  asio::io_context io_;
  asio::ssl::context context_;
  asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
};

std::optional<std::string> Probe(X509* certificate, EVP_PKEY* key) {
  TlsServer server(certificate, key);
  return CertificateFault(LookAtSeed({"127.0.0.1", kPort, true, "/"}, std::nullopt).get());
}

TEST(CertificateProbeWin32Test, TrustsWhatTheRootStoreTrusts) {
  Key authorityKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Key key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  Certificate authority = Make(authorityKey.get(), "Quillow test authority", nullptr, -kDay, kDay);
  Certificate issued =
      Make(key.get(), "127.0.0.1", "127.0.0.1", -kDay, kDay, authority.get(), authorityKey.get());
  EXPECT_EQ(Probe(issued.get(), key.get()), "it was issued by an authority this machine does not know")
      << "before the authority is in the store";

  unsigned char* encoded = nullptr;
  const int length = i2d_X509(authority.get(), &encoded);
  ASSERT_GT(length, 0);
  const bool added = CertAddEncodedCertificateToSystemStoreW(L"ROOT", encoded, static_cast<DWORD>(length));
  OPENSSL_free(encoded);
  ASSERT_TRUE(added) << GetLastError();
  EXPECT_EQ(Probe(issued.get(), key.get()), std::nullopt) << "issued by an authority in the store";
  Certificate selfSigned = Make(key.get(), "127.0.0.1", "127.0.0.1", -kDay, kDay);
  EXPECT_EQ(Probe(selfSigned.get(), key.get()), "it is self-signed");
}

}  // namespace
