/*
 * Turns a preprocessed script into one flat list of tokens. Tokenize goes through the text line by
 * line: line markers reset the current location, and other lines go to a LineLexer unless the
 * current file is a header. A LineLexer sees a single line and appends to the shared list, so no
 * token spans two lines. The list closes with an End token, which gives the parser a place to
 * stop.
 */
#include "lexer.h"

#include <cctype>
#include <sstream>

namespace rc {
namespace {

bool IsHeader(const std::string& file) {
  auto dot = file.rfind('.');
  if (dot == std::string::npos) return false;
  std::string extension = file.substr(dot + 1);
  return extension == "h" || extension == "H" || extension == "hpp";
}

// "# 12 "file" 2": the following line is line 12 of file.
bool ReadLineMarker(const std::string& line, Location& where) {
  // The location changes only when the whole marker is valid. It stores number - 1 because
  // Tokenize adds one before it handles the next line: marker 12 stores 11, and the following line
  // becomes 12.
  std::istringstream in(line);
  char hash = 0;
  int number = 0;
  std::string quoted;
  if (!(in >> hash >> number) || hash != '#') return false;
  in >> std::ws;
  std::getline(in, quoted);
  auto close = quoted.find('"', 1);
  if (quoted.empty() || quoted[0] != '"' || close == std::string::npos) return false;
  where = {quoted.substr(1, close - 1), number - 1};
  return true;
}

// Keeps references to the line and the token list, so both must outlive it; the location is
// copied.
class LineLexer {
 public:
  LineLexer(const std::string& line, const Location& where, std::vector<Token>& out)
      : line_(line), where_(where), out_(out) {}

  void Run() {
    while (pos_ < line_.size()) {
      char c = line_[pos_];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else if (c == '"' || (c == 'L' && Peek(1) == '"')) {
        // Tested ahead of identifiers, or the L of L"text" would become a name of its own.
        String();
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        Number();
      } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        Identifier();
      } else if (std::string(",|+-(){}~&").find(c) != std::string::npos) {
        Push(TokenKind::Punctuation, std::string(1, c));
        ++pos_;
      } else {
        throw CompileError(where_, std::string("unexpected character '") + c + "'");
      }
    }
  }

 private:
  char Peek(size_t ahead) const { return pos_ + ahead < line_.size() ? line_[pos_ + ahead] : '\0'; }

  // The returned reference holds only until the next Push, which may reallocate the list.
  Token& Push(TokenKind kind, std::string text) {
    out_.push_back({kind, std::move(text), 0, false, where_});
    return out_.back();
  }

  // An L prefix is dropped, so wide and plain strings give the same token.
  void String() {
    if (line_[pos_] == 'L') ++pos_;
    ++pos_;
    std::string text;
    for (;;) {
      if (pos_ >= line_.size()) throw CompileError(where_, "unterminated string");
      char c = line_[pos_++];
      if (c == '"') {
        if (Peek(0) != '"') break;
        ++pos_;  // "" stands for one quote
        text += '"';
      } else if (c == '\\') {
        // A backslash at the end of the line makes Peek return '\0', which Escape rejects, so the
        // position does not run past the line.
        text += Escape(Peek(0));
        ++pos_;
      } else {
        text += c;
      }
    }
    Push(TokenKind::String, std::move(text));
  }

  char Escape(char c) const {
    switch (c) {
      case 'n': return '\n';
      case 'r': return '\r';
      case 't': return '\t';
      case '\\': return '\\';
      case '"': return '"';
      default: throw CompileError(where_, std::string("unknown escape '\\") + c + "' in string");
    }
  }

  void Number() {
    size_t start = pos_;
    int base = 10;
    if (line_[pos_] == '0' && (Peek(1) == 'x' || Peek(1) == 'X')) {
      base = 16;
      pos_ += 2;
    }
    while (pos_ < line_.size() && std::isxdigit(static_cast<unsigned char>(line_[pos_]))) ++pos_;
    // Hex digits are gathered for decimal numbers too, so 12AB arrives here whole; stoull then
    // stops after two characters and the number is refused below.
    std::string digits = line_.substr(start, pos_ - start);
    bool isLong = false;
    while (pos_ < line_.size() && std::string("LlUu").find(line_[pos_]) != std::string::npos)
      isLong |= std::toupper(static_cast<unsigned char>(line_[pos_++])) == 'L';
    // Refuses 12px as a whole instead of splitting it into a number and a name.
    if (pos_ < line_.size() && (std::isalnum(static_cast<unsigned char>(line_[pos_])) || line_[pos_] == '_'))
      throw CompileError(where_, "malformed number '" + digits + line_[pos_] + "'");
    size_t used = 0;
    unsigned long long value = 0;
    try {
      value = std::stoull(digits, &used, base);
    } catch (const std::exception&) {
      // Zero cannot equal the length of digits, so a failed conversion ends in the same error as a
      // partial one.
      used = 0;
    }
    if (used != digits.size() || value > 0xFFFFFFFFull) throw CompileError(where_, "malformed number '" + digits + "'");
    Token& token = Push(TokenKind::Number, digits);
    token.number = uint32_t(value);
    token.isLong = isLong;
  }

  void Identifier() {
    size_t start = pos_;
    while (pos_ < line_.size() && (std::isalnum(static_cast<unsigned char>(line_[pos_])) || line_[pos_] == '_')) ++pos_;
    Push(TokenKind::Identifier, line_.substr(start, pos_ - start));
  }

  const std::string& line_;
  Location where_;
  std::vector<Token>& out_;
  size_t pos_ = 0;
};

}  // namespace

std::vector<Token> Tokenize(const std::string& preprocessed) {
  std::vector<Token> tokens;
  std::istringstream in(preprocessed);
  std::string line;
  Location where{"<input>", 0};
  while (std::getline(in, line)) {
    // Counted before the line is handled, so the first line is 1 and skipped lines still count.
    ++where.line;
    if (line.starts_with("#")) {
      if (!ReadLineMarker(line, where) && !line.starts_with("#pragma"))
        throw CompileError(where, "unexpected directive");
      continue;
    }
    if (!IsHeader(where.file)) LineLexer(line, where, tokens).Run();
  }
  // Carries the last location, so an error at the end of input can still be placed.
  tokens.push_back({TokenKind::End, "end of file", 0, false, where});
  return tokens;
}

}  // namespace rc
