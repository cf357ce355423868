// The machine's CA certificates for TLS made with OpenSSL's default paths
// (the engine's HTTPS trackers and web seeds). A copy of the program carries
// its own OpenSSL, whose compiled-in folder may not exist where it runs, so
// the process is pointed at the store of the machine it runs on.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

struct CertificateStore {
  std::string variable;  // SSL_CERT_FILE for a bundle, SSL_CERT_DIR for a hashed folder
  std::filesystem::path path;
};

// The store under `root` ("/" outside tests) in the usual places of Debian
// and Ubuntu, Fedora and RHEL, openSUSE, Arch and Alpine: the first bundle
// file found, else the first folder of hashed certificates. None when the
// machine has neither.
std::optional<CertificateStore> FindCertificateStore(const std::filesystem::path& root);

// Points SSL_CERT_FILE or SSL_CERT_DIR at the machine's store, unless the
// user set either. It changes the environment, so it runs before any thread.
void UseMachineCertificates();

}  // namespace platform
