// Resume files: read, written back as the shutdown writes them, read again;
// the second reading must succeed and keep what the first one found.
#include "resume_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<char> bytes(data, data + size);
  ResumeData first;
  try {
    first = DecodeResumeData(bytes);
  } catch (const std::exception&) {
    return 0;  // no resume data: the program deletes such a file
  }
  ResumeData second = DecodeResumeData(EncodeResumeData(first));
  if (second.stamps != first.stamps || second.params.save_path != first.params.save_path ||
      second.params.info_hashes != first.params.info_hashes ||
      !std::equal(first.params.have_pieces.begin(), first.params.have_pieces.end(),
                   second.params.have_pieces.begin(), second.params.have_pieces.end())) {
    std::abort();
  }
  return 0;
}
