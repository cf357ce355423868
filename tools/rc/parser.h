// The statements of a resource script, turned into resource entries.
#pragma once

#include <filesystem>
#include <vector>

#include "archive.h"
#include "lexer.h"

namespace rc {

struct CompiledScript {
  std::vector<resources::ResourceEntry> entries;
  std::vector<std::filesystem::path> files;  // the data files the script read
};

// Data files are looked for beside the script line that names them, then in
// `searchDirectories`. Throws CompileError.
CompiledScript CompileScript(const std::vector<Token>& tokens,
                             const std::vector<std::filesystem::path>& searchDirectories);

}  // namespace rc
