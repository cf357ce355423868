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
// and Ubuntu, Fedora and RHEL, openSUSE, Arch and Alpine: the first folder of
// hashed certificates found, else the first bundle file. None when the
// machine has neither. A folder comes first because OpenSSL reads from it
// only the certificates a server's chain names, while it parses a bundle
// whole as the engine starts: 70 ms for Debian's on a slow machine, between
// the folder chosen and the download's start.
std::optional<CertificateStore> FindCertificateStore(const std::filesystem::path& root);

// Points SSL_CERT_FILE or SSL_CERT_DIR at the store under `root`, unless the
// user set either. It changes the environment, so it runs before any thread.
void UseMachineCertificates(const std::filesystem::path& root = "/");

}  // namespace platform
