// Loads a module from its image in memory, for the modules a program carries.
// The dynamic loader opens files only: the image becomes an anonymous memory
// file opened as /proc/self/fd/N, or, where that cannot be (no /proc, memory
// files refused), a private temporary file removed right after loading.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace resources {

// A loaded image: its dlopen handle, and the name under which dlopen finds it
// again (a further reference to the same library) while it stays loaded.
struct LoadedImage {
  void* library = nullptr;
  std::string name;
};

// `name` is the module's file name, for the memory file's name and messages.
std::optional<LoadedImage> LoadModuleImage(std::span<const uint8_t> image, const std::string& name,
                                           std::string& why);

// The second way on its own, in `directory`.
std::optional<LoadedImage> LoadThroughTemporaryFile(std::span<const uint8_t> image, const std::string& name,
                                                    const std::filesystem::path& directory, std::string& why);

}  // namespace resources
