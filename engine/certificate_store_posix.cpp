/*
 * Loads OpenSSL's default CA paths into the context, reporting failure without throwing.
 */
#include "certificate_store.h"

bool TrustMachineCertificates(boost::asio::ssl::context& context) {
  boost::system::error_code error;
  context.set_default_verify_paths(error);
  return !error;
}
