// Runs the C preprocessor over a resource script.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace rc {

// The preprocessed text, with line markers. Throws std::runtime_error when the
// preprocessor cannot be run or reports an error (it prints its own message).
std::string Preprocess(const std::string& compiler, const std::filesystem::path& script,
                       const std::vector<std::filesystem::path>& includeDirectories);

}  // namespace rc
