/*
 * Makes one connection to a web seed and notes how far it got. Look::Run starts the name lookup,
 * and each handler that succeeds starts the next step: connection, TLS handshake for https,
 * request, head of the answer. A step that fails starts nothing more, so the event loop runs dry
 * and what look_ holds by then is the result. The two text functions take an address apart and
 * percent-encode a path, without touching the network.
 */
#include "seed_look.h"
#include "certificate_store.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using Error = boost::system::error_code;

// A head longer than this is no web seed's answer.
const std::uint32_t kLongestHead = 16384;

// The certificate is checked for the name (or address) the engine asked
// for, but the handshake goes on whatever the verdict: it is read after.
void ExpectCertificateFor(SSL* ssl, const std::string& host) {
  X509_VERIFY_PARAM* expected = SSL_get0_param(ssl);
  Error notAnAddress;
  // Only the error matters here: a host that does not parse as an IP address is taken as a name. A
  // name also goes into the handshake as the server name, which TLS does not allow for literal
  // addresses.
  asio::ip::make_address(host, notAnAddress);
  if (notAnAddress) {
    SSL_set_tlsext_host_name(ssl, host.c_str());
    X509_VERIFY_PARAM_set1_host(expected, host.c_str(), 0);
  } else {
    X509_VERIFY_PARAM_set1_ip_asc(expected, host.c_str());
  }
}

// One look: its connection, the request and what came back.
class Look {
 public:
  Look(const SeedAddress& at, const std::optional<ByteRange>& range)
      : at_(at), range_(range), context_(asio::ssl::context::tls_client), stream_(io_, context_) {}

  SeedLook Run() {
    look_.secure = at_.secure;
    if (at_.secure) {
      if (!TrustMachineCertificates(context_)) return look_;
      context_.set_verify_mode(asio::ssl::verify_none);
      ExpectCertificateFor(stream_.native_handle(), at_.host);
    }
    resolver_.async_resolve(at_.host, std::to_string(at_.port),
                            [this](const Error& found, const tcp::resolver::results_type& addresses) {
                              if (!found) Connect(addresses);
                            });
    // The handlers run on this thread, inside this call, so look_ needs no lock. It returns once
    // no work is left or the time is up; handlers still pending then are destroyed with io_,
    // uncalled.
    io_.run_for(kLongestLook);
    return look_;
  }

 private:
  void Connect(const tcp::resolver::results_type& addresses) {
    asio::async_connect(stream_.lowest_layer(), addresses, [this](const Error& connected, const tcp::endpoint&) {
      if (connected) return;
      look_.connected = true;
      // Plain http uses the TCP socket beneath the TLS stream, so Ask has to take either kind of
      // stream.
      if (!at_.secure) return Ask(stream_.next_layer());
      stream_.async_handshake(asio::ssl::stream_base::client, [this](const Error& shaken) {
        if (shaken) return;
        look_.secured = true;
        // OpenSSL reports X509_V_OK also when no certificate has been looked at, so the verdict is
        // read only once the handshake has ended.
        look_.verifyResult = SSL_get_verify_result(stream_.native_handle());
        Ask(stream_);
      });
    });
  }

  template <class Stream>
  void Ask(Stream& stream) {
    if (!range_) return;
    request_ = {http::verb::get, at_.target, 11};
    request_.set(http::field::host, at_.host + ":" + std::to_string(at_.port));
    request_.set(http::field::range, "bytes=" + std::to_string(range_->first) + "-" + std::to_string(range_->last));
    request_.set(http::field::connection, "close");
    parser_.header_limit(kLongestHead);
    http::async_write(stream, request_, [this, &stream](const Error& sent, std::size_t) {
      if (sent) return;
      // Only the head is waited for. The request, buffer and parser are members because Ask
      // returns before these operations finish.
      http::async_read_header(stream, buffer_, parser_, [this](const Error& read, std::size_t) {
        if (read) return;
        const auto& head = parser_.get();
        look_.answer = SeedAnswer{static_cast<int>(head.result_int()),
                                  std::string(head[http::field::content_encoding]),
                                  std::string(head[http::field::content_range]),
                                  std::string(head[http::field::content_type])};
      });
    });
  }

  SeedAddress at_;
  std::optional<ByteRange> range_;
  // Declared before stream_ and resolver_, which are built on it and must be destroyed before it.
  asio::io_context io_;
  asio::ssl::context context_;
  asio::ssl::stream<tcp::socket> stream_;
  tcp::resolver resolver_{io_};
  http::request<http::empty_body> request_;
  http::response_parser<http::empty_body> parser_;
  boost::beast::flat_buffer buffer_;
  SeedLook look_;
};

}  // namespace

std::optional<SeedAddress> SeedAddressOf(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return std::nullopt;
  SeedAddress at;
  at.secure = url.compare(0, scheme, "https") == 0;
  if (!at.secure && url.compare(0, scheme, "http") != 0) return std::nullopt;
  const std::size_t path = url.find('/', scheme + 3);
  // Without a path the count wraps to a huge number, and substr stops at the end of the text.
  std::string authority = url.substr(scheme + 3, path - scheme - 3);
  at.target = path == std::string::npos ? "/" : url.substr(path);
  // Without an '@', rfind gives npos and npos + 1 is 0, so nothing is erased.
  authority.erase(0, authority.rfind('@') + 1);
  // Colons inside a bracketed IPv6 address must not pass for the port's: "[::1]:8443" gives
  // hostEnd 5, host "::1" and port 8443.
  const std::size_t hostEnd = authority.starts_with('[') ? authority.find(']') + 1 : authority.find(':');
  at.host = authority.substr(0, hostEnd);
  if (at.host.starts_with('[')) at.host = at.host.substr(1, at.host.size() - 2);
  at.port = at.secure ? 443 : 80;
  if (hostEnd < authority.size() && authority[hostEnd] == ':') at.port = std::atoi(authority.c_str() + hostEnd + 1);
  return at;
}

std::string EscapedFilePath(const std::string& path) {
  std::string escaped;
  const std::string_view kept =
      "/-_!.~*()ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (const char c : path) {
    if (kept.find(c) != std::string_view::npos) {
      escaped += c;
    } else {
      char hex[4];
      // The cast keeps a byte above 0x7f from being sign-extended where char is signed: 0xC3
      // becomes "%C3", not a cut-off "%FFFFFFC3".
      std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
      escaped += hex;
    }
  }
  return escaped;
}

// Both arguments are copied, since the caller's may be gone while the thread runs. The future's
// destructor waits for the look to end, so dropping it blocks.
std::future<SeedLook> LookAtSeed(const SeedAddress& at, const std::optional<ByteRange>& range) {
  return std::async(std::launch::async, [at, range] { return Look(at, range).Run(); });
}
