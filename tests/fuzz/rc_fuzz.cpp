// The resource compiler's lexer and parser over a preprocessed script.
#include "lexer.h"
#include "parser.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string script(reinterpret_cast<const char*>(data), size);
  // A script may name any file as data, also through its line markers. The
  // process and kernel file systems hold files that never end or block:
  // they are left out so that every run ends.
  for (const char* place : {"proc", "sys"}) {
    if (script.find(place) != std::string::npos) return 0;
  }
  try {
    rc::CompileScript(rc::Tokenize(script), {});
  } catch (const rc::CompileError&) {
  }
  return 0;
}
