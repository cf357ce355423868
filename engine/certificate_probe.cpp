#include "certificate_probe.h"
#include "certificate_store.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// The server's certificate, checked against the store the engine uses and
// for the name (or address) the engine asked for; the handshake goes on
// whatever the verdict, which is read once it is over.
std::optional<long> VerifyResult(const std::string& host, int port) {
  asio::io_context io;
  asio::ssl::context context(asio::ssl::context::tls_client);
  if (!TrustMachineCertificates(context)) return std::nullopt;
  boost::system::error_code error;
  context.set_verify_mode(asio::ssl::verify_none);
  asio::ssl::stream<tcp::socket> stream(io, context);
  SSL* ssl = stream.native_handle();
  X509_VERIFY_PARAM* expected = SSL_get0_param(ssl);
  asio::ip::make_address(host, error);
  if (error) {
    SSL_set_tlsext_host_name(ssl, host.c_str());
    X509_VERIFY_PARAM_set1_host(expected, host.c_str(), 0);
  } else {
    X509_VERIFY_PARAM_set1_ip_asc(expected, host.c_str());
  }
  bool shaken = false;
  tcp::resolver resolver(io);
  resolver.async_resolve(host, std::to_string(port), [&](const boost::system::error_code& found,
                                                         const tcp::resolver::results_type& addresses) {
    if (found) return;
    asio::async_connect(stream.lowest_layer(), addresses,
                        [&](const boost::system::error_code& connected, const tcp::endpoint&) {
                          if (connected) return;
                          stream.async_handshake(asio::ssl::stream_base::client,
                                                 [&](const boost::system::error_code&) { shaken = true; });
                        });
  });
  io.run_for(kLongestCertificateProbe);
  if (!shaken) return std::nullopt;
  return SSL_get_verify_result(ssl);
}

}  // namespace

std::optional<std::string> CertificateFaultWords(long result) {
  switch (result) {
    case X509_V_OK:
      return std::nullopt;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return "it is self-signed";
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return "it has expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "it is not valid yet";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return "it is for another host";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
      return "it was issued by an authority this machine does not know";
    default:
      return X509_verify_cert_error_string(result);
  }
}

std::future<std::optional<std::string>> ProbeCertificate(const std::string& host, int port) {
  return std::async(std::launch::async, [host, port]() -> std::optional<std::string> {
    std::optional<long> result = VerifyResult(host, port);
    return result ? CertificateFaultWords(*result) : std::nullopt;
  });
}
