/*
 * Turns OpenSSL's verify result into words, with none meaning that there is no fault to report.
 */
#include "certificate_probe.h"

#include <openssl/x509_vfy.h>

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
      // Any other code keeps OpenSSL's own wording, so a result other than X509_V_OK always yields
      // words.
      return X509_verify_cert_error_string(result);
  }
}

// A missing result and a verified certificate both give none, so none alone does not prove the
// certificate good.
std::optional<std::string> CertificateFault(const SeedLook& look) {
  return look.verifyResult ? CertificateFaultWords(*look.verifyResult) : std::nullopt;
}
