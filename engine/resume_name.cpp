#include "resume_file.h"
#include "engine_paths.h"

#include <libtorrent/hasher.hpp>

namespace {

// The longest file name the file systems the program runs on take, in bytes.
const std::size_t kLongestFileName = 255;
const std::string kResumeSuffix = ".resume";

std::string HexDigest(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : libtorrent::hasher(bytes).final().to_string()) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xf];
  }
  return hex;
}

// The name cut to `size` bytes, not inside a UTF-8 sequence.
std::string Cut(const std::string& name, std::size_t size) {
  while (size > 0 && (static_cast<unsigned char>(name[size]) & 0xc0) == 0x80) --size;
  return name.substr(0, size);
}

}  // namespace

std::string ResumeFileName(const std::string& torrentName) {
  std::string name = torrentName;
  if (name == "." || name == "..") name.assign(name.size(), '_');
  for (char& c : name) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) c = '_';
  }
  if (name.size() + kResumeSuffix.size() <= kLongestFileName) return name + kResumeSuffix;
  // Too long for the file system: the start of the name and the digest of
  // all of it, which keeps two long names apart.
  const std::string digest = "~" + HexDigest(torrentName);
  return Cut(name, kLongestFileName - kResumeSuffix.size() - digest.size()) + digest +
         kResumeSuffix;
}

// One short name per resume file: a write cut short by a kill is replaced by
// the next one, and no name is too long for the file system.
std::filesystem::path ResumeTemporaryPath(const std::filesystem::path& resumePath) {
  return resumePath.parent_path() / ("." + HexDigest(Utf8FromPath(resumePath.filename())) + ".tmp");
}
