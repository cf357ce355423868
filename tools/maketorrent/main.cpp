// quillow-maketorrent: writes a single-file .torrent for a payload, making a
// deterministic payload first when asked.
//
//   quillow-maketorrent --payload FILE --output FILE [--generate SIZE [--seed N]]
//                       [--announce URL]... [--web-seed URL]... [--comment TEXT]
//                       [--piece-length BYTES]
//
// SIZE takes a K, M or G suffix (powers of 1024).
#include "make_torrent.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

namespace {

// std::stoull stops at the first character that is not a digit and leaves its index in end, so the
// rest must be exactly K, M, G or nothing: "64K" gives 64 and "K", hence 64 << 10 = 65536, while
// "64k" and "64KB" throw. Text with no leading number throws from std::stoull itself.
std::uint64_t ParseSize(const std::string& text) {
  std::size_t end = 0;
  std::uint64_t value = std::stoull(text, &end);
  std::string suffix = text.substr(end);
  if (suffix == "K") return value << 10;
  if (suffix == "M") return value << 20;
  if (suffix == "G") return value << 30;
  if (!suffix.empty()) throw std::invalid_argument("bad size " + text);
  return value;
}

int Usage() {
  std::fputs(
      "usage: quillow-maketorrent --payload FILE --output FILE [--generate SIZE [--seed N]]\n"
      "       [--announce URL]... [--web-seed URL]... [--comment TEXT] [--piece-length BYTES]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  TorrentRecipe recipe;
  std::string output;
  std::string generate;
  std::uint64_t seed = 1;
  try {
    for (int i = 1; i < argc; ++i) {
      std::string option = argv[i];
      // Each option takes a value, so a name in last place ends in the usage text, known or not.
      if (i + 1 >= argc) return Usage();
      std::string value = argv[++i];
      if (option == "--payload") recipe.payload = value;
      else if (option == "--output") output = value;
      else if (option == "--generate") generate = value;
      else if (option == "--seed") seed = std::stoull(value);
      else if (option == "--announce") recipe.trackers.push_back(value);
      else if (option == "--web-seed") recipe.webSeeds.push_back(value);
      else if (option == "--comment") recipe.comment = value;
      else if (option == "--piece-length") recipe.pieceLength = std::stoi(value);
      else return Usage();
    }
    if (recipe.payload.empty() || output.empty()) return Usage();
    // The payload has to be on disk before MakeTorrent reads its size and hashes it. A bad SIZE
    // throws while the arguments are evaluated, before WritePayload truncates an existing file.
    if (!generate.empty()) WritePayload(recipe.payload, ParseSize(generate), seed);
    std::vector<char> torrent = MakeTorrent(recipe);
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file.write(torrent.data(), static_cast<std::streamsize>(torrent.size()));
    // Closing flushes the buffer, so the test below also catches a write that fails only then; the
    // destructor would drop that error.
    file.close();
    if (!file) throw std::runtime_error("cannot write " + output);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quillow-maketorrent: %s\n", error.what());
    return 1;
  }
  return 0;
}
