#include "kernel/certificates.h"

#include <windows.h>

#include <cstdlib>
#include <regex>
#include <system_error>

namespace platform {

namespace {

// Bundles of all trusted certificates in one PEM file.
const char* const kBundles[] = {
    "etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Arch, Alpine
    "etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL
    "etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // Fedora, RHEL (the file behind it)
    "etc/ssl/ca-bundle.pem",                             // openSUSE
    "var/lib/ca-certificates/ca-bundle.pem",             // openSUSE (the file behind it)
    "etc/ssl/cert.pem",                                  // Alpine, Arch
};

// Folders where OpenSSL finds a certificate by its subject's hash.
const char* const kHashedFolders[] = {
    "etc/ssl/certs",
    "etc/pki/tls/certs",
};

bool IsBundle(const std::filesystem::path& path) {
  std::error_code error;  // a dangling link or an unreadable folder is no bundle
  return std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) > 0 &&
         !error;
}

bool HoldsHashedCertificates(const std::filesystem::path& folder) {
  static const std::regex s_hashedName("[0-9a-f]{8}\\.[0-9]+");
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (std::regex_match(entry->path().filename().string(), s_hashedName)) return true;
  }
  return false;
}

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

}  // namespace

std::optional<CertificateStore> FindCertificateStore(const std::filesystem::path& root) {
  for (const char* folder : kHashedFolders) {
    if (HoldsHashedCertificates(root / folder)) return CertificateStore{"SSL_CERT_DIR", root / folder};
  }
  for (const char* bundle : kBundles) {
    if (IsBundle(root / bundle)) return CertificateStore{"SSL_CERT_FILE", root / bundle};
  }
  return std::nullopt;
}

void UseMachineCertificates(const std::filesystem::path& root) {
  if (IsSet("SSL_CERT_FILE") || IsSet("SSL_CERT_DIR")) return;
  if (std::optional<CertificateStore> store = FindCertificateStore(root)) {
    setenv(store->variable.c_str(), store->path.c_str(), 1);
    // OpenSSL would still parse its compiled-in bundle (on Debian the same
    // certificates) whole: a name that holds none keeps the folder the only store.
    if (store->variable == "SSL_CERT_DIR") setenv("SSL_CERT_FILE", "", 1);
    return;
  }
  OutputDebugStringA(
      "no CA certificates found on this machine (set SSL_CERT_FILE): HTTPS web seeds and trackers "
      "cannot be verified and are refused");
}

}  // namespace platform
