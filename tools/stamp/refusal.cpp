#include "refusal.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include <libtorrent/bencode.hpp>
#include <libtorrent/torrent_info.hpp>

#include "package.h"
#include "windows_name_refusal.h"

namespace {

using Path = std::vector<std::string>;  // a file's name, element by element

// The paths as the torrent writes them: its name alone, or the name followed
// by the "path" elements of each of its "files".
std::vector<Path> WrittenPaths(const libtorrent::entry& info, const std::string& name) {
  const libtorrent::entry* files = info.find_key("files");
  if (!files || files->type() != libtorrent::entry::list_t) return {{name}};
  std::vector<Path> paths;
  for (const libtorrent::entry& file : files->list()) {
    Path path{name};
    const libtorrent::entry* elements = file.type() == libtorrent::entry::dictionary_t ? file.find_key("path") : nullptr;
    if (elements && elements->type() == libtorrent::entry::list_t) {
      for (const libtorrent::entry& element : elements->list()) {
        path.push_back(element.type() == libtorrent::entry::string_t ? element.string() : std::string());
      }
    }
    paths.push_back(std::move(path));
  }
  return paths;
}

std::string Joined(const Path& path) {
  std::string joined;
  for (const std::string& element : path) joined += (joined.empty() ? "" : "/") + element;
  return joined;
}

Path Split(const std::string& path) {
  Path elements{""};
  for (char c : path) {
    if (c == '/') elements.emplace_back();
    else elements.back() += c;
  }
  return elements;
}

// Why the engine would not keep a name of a file or folder as it is.
std::optional<std::string> NameRefusal(const std::string& element) {
  if (element.empty() || element == "." || element == "..") {
    return "\"" + element + "\" cannot be the name of a file or folder (the engine drops it)";
  }
  if (element.size() > kLongestEngineName) {
    return "the name \"" + element.substr(0, 40) + "...\" is " + std::to_string(element.size()) +
           " bytes long; the engine keeps at most " + std::to_string(kLongestEngineName) +
           " bytes of a name and would ask the web seed for the shortened name";
  }
  return std::nullopt;
}

// The first name the engine would change, and why.
std::optional<std::string> ChangedName(const std::vector<Path>& written, const libtorrent::file_storage& kept) {
  if (written.size() != std::size_t(kept.num_files())) return "the engine would not keep its list of files";
  for (libtorrent::file_index_t i{0}; i < kept.end_file(); ++i) {
    const Path& path = written[std::size_t(static_cast<int>(i))];
    if (Split(kept.file_path(i)) == path) continue;
    for (const std::string& element : path) {
      if (std::optional<std::string> refusal = NameRefusal(element)) return refusal;
    }
    return "the engine would save \"" + Joined(path) + "\" as \"" + kept.file_path(i) + "\"";
  }
  return std::nullopt;
}

// The first name of a file or folder Windows would not keep, and why.
std::optional<std::string> WindowsRefusal(const std::vector<Path>& written) {
  for (const Path& path : written) {
    for (const std::string& element : path) {
      if (std::optional<std::string> refusal = WindowsNameRefusal(element)) return refusal;
    }
  }
  return std::nullopt;
}

// The host and port of an absolute URL, without the user's name.
std::string Authority(const std::string& url) {
  const std::size_t start = url.find("://");
  if (start == std::string::npos) return {};
  std::string authority = url.substr(start + 3, url.find_first_of("/?#", start + 3) - start - 3);
  return authority.substr(authority.find('@') + 1);  // npos + 1: from the start
}

// The host of an absolute URL, empty when it names none.
std::string Host(const std::string& url) {
  const std::string authority = Authority(url);
  if (authority.starts_with("[")) return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

// Whether the engine can connect to the port the URL names: none (the
// scheme's own) or a number from 1 to 65535. It reads an empty port as 0 and
// cuts a larger number to 16 bits, reaching another port.
bool ReachablePort(const std::string& url) {
  const std::string authority = Authority(url);
  const std::size_t colon = authority.find(':', authority.starts_with("[") ? authority.find(']') : 0);
  if (colon == std::string::npos) return true;
  const std::string port = authority.substr(colon + 1);
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const std::size_t digits = port.find_first_not_of('0');
  return digits != std::string::npos && port.size() - digits <= 5 && std::stoul(port.substr(digits)) <= 65535;
}

bool HasControlByte(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// An address of the machine itself or of its local network, as the engine
// tells them apart for its SSRF mitigation. Host names are not resolved.
bool IsLocal(std::string host) {
  if (host == "localhost") return true;
  if (host.starts_with("[")) host = host.substr(1, host.size() - 2);
  boost::system::error_code error;
  const boost::asio::ip::address address = boost::asio::ip::make_address(host, error);
  if (error) return false;
  if (address.is_loopback()) return true;
  if (address.is_v6()) return address.to_v6().is_link_local() || (address.to_v6().to_bytes()[0] & 0xfe) == 0xfc;
  const std::uint32_t ip = address.to_v4().to_uint();
  return (ip >> 24) == 10 || (ip >> 20) == 0xac1 || (ip >> 16) == 0xc0a8 || (ip >> 16) == 0xa9fe;
}

// Why the engine would not use a web seed or tracker.
std::optional<std::string> UrlRefusal(const std::string& url, const std::vector<std::string>& schemes,
                                      const std::string& what) {
  auto isScheme = [&url](const std::string& scheme) { return url.starts_with(scheme + "://"); };
  if (std::none_of(schemes.begin(), schemes.end(), isScheme)) {
    std::string names;
    for (std::size_t i = 0; i < schemes.size(); ++i) {
      names += (i == 0 ? "" : i + 1 == schemes.size() ? " and " : ", ") + schemes[i] + "://";
    }
    return "the engine does not use the " + what + " \"" + url + "\": it takes only " + names + " addresses";
  }
  const std::string host = Host(url);
  if (host.empty()) return "the " + what + " \"" + url + "\" names no host";
  if (!ReachablePort(url)) {
    return "the engine cannot reach the " + what + " \"" + url + "\": its port must be a number from 1 to 65535";
  }
  // The engine takes no internationalised host names (their look-alike letters can mislead).
  if (host.starts_with("xn--") || host.find(".xn--") != std::string::npos) {
    return "the engine does not use the " + what + " \"" + url + "\": it takes no internationalised host name";
  }
  // Nor a web seed's query string to a server of the local network: a torrent
  // must not make the engine a tool against that network.
  if (what == "web seed" && url.find('?') != std::string::npos && IsLocal(host)) {
    return "the engine does not use the " + what + " \"" + url +
           "\": it sends no query string to an address of the local network";
  }
  return std::nullopt;
}

// The strings of a value of the torrent: itself, or those of its lists.
void CollectStrings(const libtorrent::entry* node, std::vector<std::string>& strings) {
  if (node == nullptr) return;
  if (node->type() == libtorrent::entry::string_t) strings.push_back(node->string());
  if (node->type() != libtorrent::entry::list_t) return;
  for (const libtorrent::entry& element : node->list()) CollectStrings(&element, strings);
}

// A line break or other control byte in an address, as the torrent writes
// it: the engine would put it into its requests, or escape it in a web
// seed's path and ask for a file that is not there.
std::optional<std::string> ControlByteRefusal(const libtorrent::entry& torrent) {
  const struct {
    const char* key;
    const char* what;
  } keys[] = {{"url-list", "web seed"}, {"announce", "tracker"}, {"announce-list", "tracker"}};
  for (const auto& key : keys) {
    std::vector<std::string> urls;
    CollectStrings(torrent.find_key(key.key), urls);
    for (const std::string& url : urls) {
      if (HasControlByte(url)) {
        return "the engine cannot reach the " + std::string(key.what) + " \"" + url +
               "\": an address holds no line break or other control character";
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> AddressRefusal(const std::vector<std::string>& webSeeds,
                                          const std::vector<std::string>& trackers) {
  for (const std::string& url : webSeeds) {
    if (auto refusal = UrlRefusal(url, {"http", "https"}, "web seed")) return refusal;
  }
  for (const std::string& url : trackers) {
    if (auto refusal = UrlRefusal(url, {"http", "https", "udp"}, "tracker")) return refusal;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Refusal(const std::string& bytes, TargetSystem system) {
  libtorrent::entry torrent;
  TorrentFacts facts;
  if (!DecodeTorrent(bytes.data(), bytes.size(), torrent) || !ReadTorrentFacts(torrent, facts)) {
    return "the program would report this torrent as corrupt (it must be a bencoded dictionary "
           "with an \"info\" dictionary holding \"name\", \"piece length\" and \"pieces\")";
  }
  // A name the engine drops leaves it none, and it would say only that the name is missing.
  if (facts.name.empty() || facts.name == "." || facts.name == "..") return NameRefusal(facts.name);

  std::vector<char> metadata;  // the engine is handed the package as the program decoded it
  libtorrent::bencode(std::back_inserter(metadata), torrent);
  libtorrent::error_code error;
  libtorrent::torrent_info info(metadata, error, libtorrent::from_span);
  if (error) return "the program could not add this torrent: " + error.message();
  const std::vector<Path> written = WrittenPaths(torrent["info"], facts.name);
  if (auto changed = ChangedName(written, info.files())) return changed;
  if (system == TargetSystem::Windows) {
    if (auto refusal = WindowsRefusal(written)) return refusal;
  }
  std::vector<std::string> webSeeds, trackers;
  for (const libtorrent::web_seed_entry& seed : info.web_seeds()) webSeeds.push_back(seed.url);
  for (const libtorrent::announce_entry& tracker : info.trackers()) trackers.push_back(tracker.url);
  if (auto refusal = ControlByteRefusal(torrent)) return refusal;
  return AddressRefusal(webSeeds, trackers);
}

std::optional<std::string> RecipeRefusal(const std::string& name, const std::vector<std::string>& webSeeds,
                                          const std::vector<std::string>& trackers, TargetSystem system) {
  // The torrent the recipe would make, with one piece of made-up hashes in
  // place of the payload's: refused for what the made one would be.
  libtorrent::entry torrent;
  libtorrent::entry& info = torrent["info"];
  info["name"] = name;
  info["length"] = libtorrent::entry::integer_type(1);
  info["piece length"] = libtorrent::entry::integer_type(16384);
  info["pieces"] = std::string(20, '\0');
  libtorrent::entry::list_type& seeds = torrent["url-list"].list();
  for (const std::string& url : webSeeds) seeds.emplace_back(url);
  if (!trackers.empty()) {
    libtorrent::entry::list_type tier(trackers.begin(), trackers.end());
    torrent["announce-list"].list().emplace_back(std::move(tier));
  }
  std::vector<char> bytes;
  libtorrent::bencode(std::back_inserter(bytes), torrent);
  return Refusal(std::string(bytes.begin(), bytes.end()), system);
}
