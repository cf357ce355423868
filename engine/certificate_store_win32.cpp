#include "certificate_store.h"

#include <windows.h>
#include <wincrypt.h>

#include <openssl/ssl.h>
#include <openssl/x509.h>

// The engine fills its context from the same store at the start of its
// session; a certificate the store holds that OpenSSL cannot read is passed
// over there too.
bool TrustMachineCertificates(boost::asio::ssl::context& context) {
  HCERTSTORE root = CertOpenSystemStoreW(0, L"ROOT");
  if (!root) return false;
  X509_STORE* store = SSL_CTX_get_cert_store(context.native_handle());
  const CERT_CONTEXT* each = nullptr;
  while ((each = CertEnumCertificatesInStore(root, each)) != nullptr) {
    const unsigned char* encoded = each->pbCertEncoded;
    if (X509* certificate = d2i_X509(nullptr, &encoded, static_cast<long>(each->cbCertEncoded))) {
      X509_STORE_add_cert(store, certificate);
      X509_free(certificate);
    }
  }
  CertCloseStore(root, 0);
  return true;
}
