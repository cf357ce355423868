// What quillow-stamp refuses: a torrent the program would call corrupt, or one
// the engine would refuse or quietly change once the program hands it over.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The longest name of a file or folder the engine keeps whole; it cuts a
// longer one, and then asks the web seed for the cut name.
constexpr std::size_t kLongestEngineName = 240;

// The system a downloader runs on: Windows keeps fewer names than Linux.
enum class TargetSystem { Linux, Windows };

// Why the torrent cannot be stamped, in words; nothing when the program and
// the engine would take it as it is on `system`.
std::optional<std::string> Refusal(const std::string& torrent, TargetSystem system);

// The checks of Refusal that need no hashes, for a torrent about to be made
// of a file named `name`: run before its payload is hashed, which can take
// minutes.
std::optional<std::string> RecipeRefusal(const std::string& name, const std::vector<std::string>& webSeeds,
                                          const std::vector<std::string>& trackers, TargetSystem system);
