// Tokens of a preprocessed resource script. The preprocessor's line markers
// give every token its original file and line; text that comes from included
// C headers is skipped (only their #defines matter to a script).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compile_error.h"

namespace rc {

enum class TokenKind { Number, String, Identifier, Punctuation, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;     // identifier, punctuation, or the decoded string
  uint32_t number = 0;  // value of a number
  bool isLong = false;  // a number with an L suffix
  Location where;
};

std::vector<Token> Tokenize(const std::string& preprocessed);

}  // namespace rc
