/*
 * Makes LANG name a UTF-8 locale: "de_DE.UTF-8" stays, "C" becomes "C.UTF-8".
 */
#include "engine_paths.h"

#include <cstdlib>
#include <string_view>

void KeepEnginePathsInUtf8() {
  const char* lang = std::getenv("LANG");
  if (!lang || !std::string_view(lang).ends_with(".UTF-8")) setenv("LANG", "C.UTF-8", 1);
}
