/*
 * Answers --help and --version on standard output before startup goes any further.
 * AnswerCommandLine has the words classified, builds the whole text, prints it and tells WinMain
 * to end; with neither option it prints nothing and startup goes on. The help text loads the
 * embedded torrent for itself and reads the start page global, which must still hold the built-in
 * address at that point.
 */
#include "command_line.h"

#include "app_state.h"
#include "package.h"
#include "printable_text.h"

#include <libtorrent/bencode.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/version.hpp>

#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

// Divides by 1024 until the value is below that or TiB is reached, and keeps the exact count
// beside the rounded one: 1536 gives "1.5 KiB (1536 bytes)", while 1023 stays "1023 bytes".
std::string SizeText(std::int64_t bytes) {
  const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  double value = double(bytes);
  int unit = 0;
  while (value >= 1024 && unit + 1 < int(std::size(units))) {
    value /= 1024;
    ++unit;
  }
  char text[64];
  if (unit == 0) std::snprintf(text, sizeof text, "%" PRId64 " bytes", bytes);
  else std::snprintf(text, sizeof text, "%.1f %s (%" PRId64 " bytes)", value, units[unit], bytes);
  return text;
}

// The package's content as the engine reads it: size and number of files.
std::string ContentText(const libtorrent::entry& torrent) {
  // torrent_info parses encoded bytes, not an entry, so the decoded torrent is encoded again; a
  // refusal becomes part of the text instead of an exception.
  std::vector<char> bytes;
  libtorrent::bencode(std::back_inserter(bytes), torrent);
  libtorrent::error_code error;
  const libtorrent::torrent_info info(bytes, error, libtorrent::from_span);
  if (error) return "not readable by the engine (" + error.message() + ")";
  const int files = info.num_files();
  return SizeText(info.total_size()) + " in " + std::to_string(files) + (files == 1 ? " file" : " files");
}

constexpr const char* kUsage =
    "usage: quillow [--help | --version]\n"
    "\n"
    "Downloads the content of the one torrent this copy carries into a folder you\n"
    "choose, showing the progress in a window, or in the terminal without a\n"
    "display. Closing it (Ctrl+C in the terminal) keeps the progress: the next\n"
    "start continues. In normal use it takes no arguments.\n"
    "\n"
    "  --help     print this and exit\n"
    "  --version  print the version and exit\n"
    "\n"
    "QUILLOW_UI=gtk or QUILLOW_UI=terminal chooses the window or the terminal.\n"
    "quillow-stamp makes a copy that carries another torrent; see quillow(1).\n"
    "\n";

}  // namespace

CommandLineRequest ReadCommandLine(LPCSTR commandLine) {
  std::istringstream words(commandLine ? commandLine : "");
  CommandLineRequest request = CMDLINE_NONE;
  for (std::string word; words >> word;) {
    // --help ends the search at once, while --version is only remembered, so a later --help still
    // wins.
    if (word == "--help") return CMDLINE_HELP;
    if (word == "--version") request = CMDLINE_VERSION;
  }
  return request;
}

std::string HelpText(const libtorrent::entry* torrent) {
  TorrentFacts facts;
  if (!torrent || !ReadTorrentFacts(*torrent, facts))
    return std::string(kUsage) + "This copy carries no torrent it can use: started, it reports it as corrupt.\n";
  // A copy, so that asking for help leaves the global as it was; an address still equal to it
  // afterwards counts as the built-in page.
  std::string startPage = g_startPageUrl;  // the built-in one until the package's replaces it
  LookupStartPage(*torrent, startPage);
  if (startPage.empty()) startPage = "(none)";
  else if (startPage == g_startPageUrl) startPage = "the built-in page, carried in this program";
  return std::string(kUsage) + "This copy carries:\n" +
         "  Torrent:     " + platform::PrintableText(facts.name) + "\n" +
         "  Size:        " + ContentText(*torrent) + "\n" +
         "  Start page:  " + platform::PrintableText(startPage) + "\n";
}

std::string VersionText() {
  return "Quillow " QUILLOW_VERSION "\nengine: libtorrent-rasterbar " LIBTORRENT_VERSION "\n";
}

bool AnswerCommandLine(LPCSTR commandLine) {
  std::string answer;
  switch (ReadCommandLine(commandLine)) {
    case CMDLINE_NONE:
      return false;
    case CMDLINE_HELP: {
      libtorrent::entry torrent;
      // A package that fails to load still gets the usage, followed by the corrupt notice.
      answer = HelpText(LoadEmbeddedTorrent(torrent) ? &torrent : nullptr);
      break;
    }
    case CMDLINE_VERSION:
      answer = VersionText();
      break;
  }
  std::fputs(answer.c_str(), stdout);
  return true;
}
