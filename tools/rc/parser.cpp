/*
 * Compiles the token list into resource entries by recursive descent. Each statement is read as a
 * name, a type and a body; the body is gathered into the structures of layouts.h, turned into
 * bytes there and stored through Add, which refuses duplicates. The methods share one position in
 * the token list, one nesting depth and one counter for icon ids, and they consume tokens strictly
 * in script order. Errors are thrown as CompileError with the location of a token, so the first
 * one ends the run.
 */
#include "parser.h"

#include <libloaderapi.h>
#include <strings.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "layouts.h"

namespace rc {
namespace {

using resources::ResourceEntry;
using resources::ResourceName;

// Add gives this language to every entry; the script has no way to choose another.
constexpr uint16_t kLanguage = 0x0409;  // English (United States)
constexpr uint32_t kChildVisible = 0x50000000;  // WS_CHILD | WS_VISIBLE
constexpr uint32_t kDialogDefaultStyle = 0x80880000;  // WS_POPUP | WS_BORDER | WS_SYSMENU
constexpr uint32_t kCaptionStyle = 0x00C00000;  // WS_CAPTION
constexpr uint32_t kSetFontStyle = 0x00000040;  // DS_SETFONT

// Controls with a statement of their own: class atom and the style they always have.
struct ControlStatement {
  const char* keyword;
  uint16_t atom;
  uint32_t style;
  // When false, the id follows the keyword directly, with no string before it.
  bool hasText;
};
const ControlStatement kControlStatements[] = {
    {"DEFPUSHBUTTON", 0x80, 0x50010001, true},  // WS_TABSTOP | BS_DEFPUSHBUTTON
    {"PUSHBUTTON", 0x80, 0x50010000, true},     // WS_TABSTOP
    {"LTEXT", 0x82, 0x50020000, true},          // WS_GROUP | SS_LEFT
    {"EDITTEXT", 0x81, 0x50810000, false},      // WS_BORDER | WS_TABSTOP | ES_LEFT
};

// Classes that CONTROL names by string but templates carry as atoms.
struct ClassAtom {
  const char* name;
  uint16_t atom;
};
// Matched without regard to case. A class missing from this table keeps atom 0 and is written by
// name.
const ClassAtom kClassAtoms[] = {{"button", 0x80}, {"edit", 0x81}, {"static", 0x82},
                                 {"listbox", 0x83}, {"scrollbar", 0x84}, {"combobox", 0x85}};

// The RT_ constants are small integers carried in a pointer type; LOWORD gets the number back
// without reading through the pointer.
ResourceName Standard(LPCSTR type) { return ResourceName::Integer(LOWORD(type)); }

std::string Upper(std::string text) {
  // The parameter is unsigned char because toupper is undefined for negative values, which a plain
  // char may hold for bytes above 0x7F.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return text;
}

// Holds references to the tokens and directories, so both must outlive it. Good for one Run, which
// moves the result out.
class Parser {
 public:
  Parser(const std::vector<Token>& tokens, const std::vector<std::filesystem::path>& searchDirectories)
      : tokens_(tokens), searchDirectories_(searchDirectories) {}

  CompiledScript Run() {
    while (Peek().kind != TokenKind::End) Statement();
    return std::move(result_);
  }

 private:
  // Looking past the end gives the last token, which is End in a list from Tokenize. The list must
  // not be empty, or size() - 1 would wrap.
  const Token& Peek(size_t ahead = 0) const { return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)]; }
  const Token& Next() {
    const Token& token = Peek();
    // The position stops on the last token, so further calls return it again instead of running
    // off the list.
    if (pos_ < tokens_.size() - 1) ++pos_;
    return token;
  }
  // Blames the token that has not been consumed yet, so callers check with Peek and fail before
  // they call Next.
  [[noreturn]] void Fail(const std::string& message) const { throw CompileError(Peek().where, message); }

  // Each level of nesting (popups, version blocks, parentheses and signs)
  // is a call: a script may not nest deeper than this and exhaust the stack.
  static constexpr int kDeepestNesting = 64;
  // Counts one level for as long as the object lives, also when an exception unwinds it. A
  // constructor that fails has not yet raised the count and its destructor does not run, so the
  // two stay balanced.
  class Nested {
   public:
    explicit Nested(Parser& parser) : parser_(parser) {
      if (parser_.depth_ == kDeepestNesting)
        parser_.Fail("nested more than " + std::to_string(kDeepestNesting) + " levels deep");
      ++parser_.depth_;
    }
    ~Nested() { --parser_.depth_; }

   private:
    Parser& parser_;
  };

  bool IsKeyword(const char* keyword, size_t ahead = 0) const {
    return Peek(ahead).kind == TokenKind::Identifier && strcasecmp(Peek(ahead).text.c_str(), keyword) == 0;
  }
  bool IsPunctuation(const char* punctuation, size_t ahead = 0) const {
    return Peek(ahead).kind == TokenKind::Punctuation && Peek(ahead).text == punctuation;
  }
  // Consumes the token only on a match, which lets callers use it to probe for optional parts.
  bool Accept(const char* punctuation) {
    if (!IsPunctuation(punctuation)) return false;
    Next();
    return true;
  }
  void Expect(const char* punctuation) {
    if (!Accept(punctuation)) Fail(std::string("expected '") + punctuation + "', found '" + Peek().text + "'");
  }
  bool AcceptBegin() {
    if (!IsKeyword("BEGIN") && !IsPunctuation("{")) return false;
    Next();
    return true;
  }
  void ExpectBegin() {
    if (!AcceptBegin()) Fail("expected BEGIN, found '" + Peek().text + "'");
  }
  bool AcceptEnd() {
    if (IsKeyword("END") || IsPunctuation("}")) {
      Next();
      return true;
    }
    // Ends the loops that run until END with a clear message at the end of input, before their
    // bodies complain about a missing item.
    if (Peek().kind == TokenKind::End) Fail("missing END");
    return false;
  }
  std::string ExpectString() {
    if (Peek().kind != TokenKind::String) Fail("expected a string, found '" + Peek().text + "'");
    return Next().text;
  }

  // Operators apply from left to right, as in resource scripts; "(TYPE)" casts
  // coming from header macros are passed over.
  uint32_t Expression() {
    // There is no precedence: 1 | 1 + 1 gives 2 here, where C would give 3. Results wrap at 32
    // bits, and a token that is not one of the four operators, such as a comma, ends the
    // expression.
    uint32_t value = Operand();
    while (Peek().kind == TokenKind::Punctuation && std::string("|+-&").find(Peek().text) != std::string::npos) {
      char op = Next().text[0];
      uint32_t right = Operand();
      value = op == '|' ? value | right : op == '+' ? value + right : op == '-' ? value - right : value & right;
    }
    return value;
  }
  uint32_t Operand() {
    Nested nested(*this);
    if (Peek().kind == TokenKind::Number) return Next().number;
    // Negation wraps in unsigned arithmetic: -5 becomes 0xFFFFFFFB, which Coordinate turns back
    // into -5 and Id refuses as too large.
    if (Accept("-")) return 0u - Operand();
    if (Accept("~")) return ~Operand();
    if (Accept("(")) {
      // A lone name in parentheses must be a cast, as in (DWORD)5, because names have no value in
      // expressions. Both tokens are skipped and the operand behind them is read.
      if (Peek().kind == TokenKind::Identifier && IsPunctuation(")", 1)) {
        pos_ += 2;
        return Operand();
      }
      uint32_t value = Expression();
      Expect(")");
      return value;
    }
    if (Peek().kind == TokenKind::Identifier) Fail("unknown name '" + Peek().text + "'");
    Fail("expected a number, found '" + Peek().text + "'");
  }
  int16_t Coordinate() {
    // Taken before the expression is read; afterwards Peek would point at the token behind it.
    Location where = Peek().where;
    int32_t value = int32_t(Expression());
    if (value < -32768 || value > 32767) throw CompileError(where, "coordinate out of range");
    return int16_t(value);
  }
  uint16_t Id() {
    Location where = Peek().where;
    uint32_t value = Expression();
    if (value > 0xFFFF) throw CompileError(where, "resource id out of range");
    return uint16_t(value);
  }
  // A resource name or type: a plain word is a string name, anything else a number.
  ResourceName Name() {
    // A word followed by "(" looks like a macro call that was not expanded. It goes to Id, which
    // reports an unknown name instead of storing a string name. Upper-casing makes names that
    // differ only in case equal for the duplicate check.
    if (Peek().kind == TokenKind::Identifier && !IsPunctuation("(", 1)) return ResourceName::String(Upper(Next().text));
    return ResourceName::Integer(Id());
  }

  // Type and name together identify a resource, so a menu and a dialog may share a name. The
  // location is that of the statement, so a duplicate is reported at its second appearance.
  void Add(const Location& where, ResourceName type, ResourceName name, std::vector<uint8_t> data) {
    for (const ResourceEntry& entry : result_.entries)
      if (entry.type == type && entry.name == name) throw CompileError(where, "duplicate resource");
    result_.entries.push_back({std::move(type), std::move(name), kLanguage, std::move(data)});
  }

  std::vector<uint8_t> ReadDataFile() {
    Location where = Peek().where;
    std::string name = ExpectString();
    // The folder of the file that holds the statement comes first, then the search directories in
    // their given order. An absolute name replaces the folder when joined, so it is tried as it
    // stands.
    std::vector<std::filesystem::path> candidates{std::filesystem::path(where.file).parent_path() / name};
    for (const auto& directory : searchDirectories_) candidates.push_back(directory / name);
    for (const auto& candidate : candidates) {
      std::error_code error;
      if (!std::filesystem::is_regular_file(candidate, error)) continue;  // a folder holds no data
      std::ifstream in(candidate, std::ios::binary);
      if (!in) continue;
      // Only the file actually used is recorded, for the dependency list.
      result_.files.push_back(candidate);
      return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    throw CompileError(where, "cannot open file '" + name + "'");
  }

  void Statement() {
    Location where = Peek().where;
    ResourceName name = Name();
    // The built-in types are tested before the general case below, where Name would turn MENU or
    // ICON into a custom string type. Next consumes the keyword before the handler runs.
    if (IsKeyword("MENU")) return Next(), Menu(where, std::move(name));
    if (IsKeyword("DIALOGEX")) return Next(), DialogStatement(where, std::move(name));
    if (IsKeyword("ICON")) return Next(), Icon(where, std::move(name));
    if (IsKeyword("VERSIONINFO")) return Next(), Version(where, std::move(name));
    if (IsKeyword("HTML")) return Next(), Add(where, Standard(RT_HTML), std::move(name), ReadDataFile());
    // Gives a clearer message than Name, which would ask for a number at the end of input.
    if (Peek().kind == TokenKind::End) Fail("expected a resource type");
    ResourceName type = Name();
    Add(where, std::move(type), std::move(name), ReadDataFile());
  }

  void Menu(const Location& where, ResourceName name) {
    ExpectBegin();
    Add(where, Standard(RT_MENU), std::move(name), MenuTemplate(MenuItems()));
  }
  // Reads up to and including the matching END; the caller has consumed BEGIN. Popups recurse, and
  // Nested limits how deep.
  std::vector<MenuItem> MenuItems() {
    Nested nested(*this);
    std::vector<MenuItem> items;
    while (!AcceptEnd()) {
      MenuItem item;
      if (IsKeyword("POPUP")) {
        Next();
        item.isPopup = true;
        item.text = ExpectString();
        ExpectBegin();
        item.items = MenuItems();
      } else if (IsKeyword("MENUITEM")) {
        Next();
        item.text = ExpectString();
        Expect(",");
        item.id = Id();
      } else {
        Fail("expected POPUP or MENUITEM, found '" + Peek().text + "'");
      }
      items.push_back(std::move(item));
    }
    return items;
  }

  // Position and size come first, then an optional help id. The settings before BEGIN may come in
  // any order, and a repeated one replaces the earlier value.
  void DialogStatement(const Location& where, ResourceName name) {
    Dialog dialog;
    dialog.x = Coordinate();
    Expect(",");
    dialog.y = Coordinate();
    Expect(",");
    dialog.cx = Coordinate();
    Expect(",");
    dialog.cy = Coordinate();
    if (Accept(",")) dialog.helpId = Expression();
    bool hasStyle = false;
    // Kept apart from dialog.style, so a STYLE that comes after CAPTION or FONT does not wipe out
    // the bits they need.
    uint32_t addedStyle = 0;
    while (!AcceptBegin()) {
      if (IsKeyword("STYLE")) {
        Next();
        dialog.style = Expression();
        hasStyle = true;
      } else if (IsKeyword("EXSTYLE")) {
        Next();
        dialog.exStyle = Expression();
      } else if (IsKeyword("CAPTION")) {
        Next();
        dialog.caption = ExpectString();
        addedStyle |= kCaptionStyle;
      } else if (IsKeyword("FONT")) {
        Next();
        dialog.font = Font();
        addedStyle |= kSetFontStyle;
      } else {
        Fail("expected STYLE, EXSTYLE, CAPTION, FONT or BEGIN, found '" + Peek().text + "'");
      }
    }
    // With a caption and a font but no STYLE, this gives 0x80880000 | 0x00C00000 | 0x40 =
    // 0x80C80040.
    dialog.style = (hasStyle ? dialog.style : kDialogDefaultStyle) | addedStyle;
    while (!AcceptEnd()) dialog.controls.push_back(Control());
    Add(where, Standard(RT_DIALOG), std::move(name), DialogTemplate(dialog));
  }
  DialogFont Font() {
    DialogFont font;
    font.pointSize = Id();
    Expect(",");
    font.face = ExpectString();
    // The optional parts go by position: to give a charset, a script must also give weight and
    // italic. Parts left out keep the defaults of DialogFont.
    if (Accept(",")) font.weight = Id();
    if (Accept(",")) font.italic = uint8_t(Expression());
    if (Accept(",")) font.charset = uint8_t(Expression());
    return font;
  }
  DialogControl Control() {
    if (IsKeyword("CONTROL")) return Next(), GenericControl();
    for (const ControlStatement& statement : kControlStatements) {
      if (!IsKeyword(statement.keyword)) continue;
      Next();
      DialogControl control;
      control.windowClass.atom = statement.atom;
      if (statement.hasText) {
        control.text = ExpectString();
        Expect(",");
      }
      control.id = Expression();
      // Rectangle expects a comma before each number, so none is consumed here.
      Rectangle(control);
      control.style = statement.style;
      // The script's style is added to the one from the table and cannot clear its bits.
      if (Accept(",")) control.style |= Expression();
      OptionalTail(control);
      return control;
    }
    Fail("expected a control, found '" + Peek().text + "'");
  }
  // CONTROL text, id, class, style, x, y, cx, cy [, exstyle [, helpid]]
  DialogControl GenericControl() {
    DialogControl control;
    control.text = ExpectString();
    Expect(",");
    control.id = Expression();
    Expect(",");
    // The name is kept even when an atom is found; the template writer prefers a nonzero atom.
    control.windowClass.name = ExpectString();
    for (const ClassAtom& known : kClassAtoms)
      if (strcasecmp(known.name, control.windowClass.name.c_str()) == 0) control.windowClass.atom = known.atom;
    Expect(",");
    control.style = kChildVisible | Expression();
    Rectangle(control);
    OptionalTail(control);
    return control;
  }
  void Rectangle(DialogControl& control) {
    for (int16_t* value : {&control.x, &control.y, &control.cx, &control.cy}) {
      Expect(",");
      *value = Coordinate();
    }
  }
  // Both parts start with a comma, so a help id can be reached only after an extended style.
  void OptionalTail(DialogControl& control) {
    if (Accept(",")) control.exStyle = Expression();
    if (Accept(",")) control.helpId = Expression();
  }

  void Icon(const Location& where, ResourceName name) {
    // Kept so that a bad icon is reported at its file name and not at the start of the statement.
    Location fileWhere = Peek().where;
    std::vector<uint8_t> file = ReadDataFile();
    std::vector<IconImage> images;
    try {
      images = ReadIconFile(file);
    } catch (const std::runtime_error& error) {
      // ReadIconFile knows nothing of the script, so its message gets a location here.
      throw CompileError(fileWhere, error.what());
    }
    // Saved before the counter moves on. If three images start at 4, they are stored as 4, 5 and
    // 6, the group lists those ids, and the next icon starts at 7.
    uint16_t firstId = nextIconId_;
    for (const IconImage& image : images) Add(where, Standard(RT_ICON), ResourceName::Integer(nextIconId_++), image.data);
    Add(where, Standard(RT_GROUP_ICON), std::move(name), IconGroup(images, firstId));
  }

  void Version(const Location& where, ResourceName name) {
    FixedFileInfo fixed;
    struct Field {
      const char* keyword;
      uint32_t* value;
    };
    const Field fields[] = {{"FILEFLAGSMASK", &fixed.fileFlagsMask}, {"FILEFLAGS", &fixed.fileFlags},
                            {"FILEOS", &fixed.fileOs}, {"FILETYPE", &fixed.fileType},
                            {"FILESUBTYPE", &fixed.fileSubtype}};
    while (!AcceptBegin()) {
      if (IsKeyword("FILEVERSION") || IsKeyword("PRODUCTVERSION")) {
        uint32_t* version = IsKeyword("FILEVERSION") ? fixed.fileVersion : fixed.productVersion;
        Next();
        // All four parts are required and Id holds each to 16 bits. 1,2,3,4 is packed as
        // 0x00010002 and 0x00030004.
        uint16_t parts[4] = {Id(), 0, 0, 0};
        for (int i = 1; i < 4; ++i) {
          Expect(",");
          parts[i] = Id();
        }
        version[0] = uint32_t(parts[0]) << 16 | parts[1];
        version[1] = uint32_t(parts[2]) << 16 | parts[3];
        continue;
      }
      // IsKeyword compares whole words, so FILEFLAGS does not match the FILEFLAGSMASK entry that
      // stands before it.
      auto field = std::ranges::find_if(fields, [&](const Field& f) { return IsKeyword(f.keyword); });
      if (field == std::end(fields)) Fail("expected a version field or BEGIN, found '" + Peek().text + "'");
      Next();
      *field->value = Expression();
    }
    // The loop above has filled fixed and consumed BEGIN, so VersionNodes starts at the first
    // BLOCK or VALUE.
    Add(where, Standard(RT_VERSION), std::move(name), VersionInfo(fixed, VersionNodes()));
  }
  // Consumes the closing END, as MenuItems does, and recurses for nested blocks.
  std::vector<VersionNode> VersionNodes() {
    Nested nested(*this);
    std::vector<VersionNode> nodes;
    while (!AcceptEnd()) {
      VersionNode node;
      if (IsKeyword("BLOCK")) {
        Next();
        node.isBlock = true;
        node.key = ExpectString();
        ExpectBegin();
        node.children = VersionNodes();
      } else if (IsKeyword("VALUE")) {
        Next();
        node.key = ExpectString();
        VersionValue(node);
      } else {
        Fail("expected BLOCK or VALUE, found '" + Peek().text + "'");
      }
      nodes.push_back(std::move(node));
    }
    return nodes;
  }
  // Text, or numbers stored as words (double words with an L suffix).
  void VersionValue(VersionNode& node) {
    Expect(",");
    // The first item settles the kind for the whole VALUE; a later item of the other kind is an
    // error.
    node.isText = Peek().kind == TokenKind::String;
    do {
      if (node.isText != (Peek().kind == TokenKind::String)) Fail("a VALUE holds either text or numbers");
      if (node.isText) {
        node.text += Next().text;
        // In a do-while loop, continue goes to the condition, so the comma is still consumed. The
        // strings are joined without a separator: "a", "b" gives "ab".
        continue;
      }
      // The width is decided by the first token of the expression, so it has to be read before
      // Expression consumes it.
      bool isLong = Peek().kind == TokenKind::Number && Peek().isLong;
      uint32_t value = Expression();
      // Low byte first: 0x0409 is stored as 09 04, and with an L suffix as 09 04 00 00.
      for (int i = 0; i < (isLong ? 4 : 2); ++i) node.binary.push_back(uint8_t(value >> (8 * i)));
    } while (Accept(","));
  }

  const std::vector<Token>& tokens_;
  const std::vector<std::filesystem::path>& searchDirectories_;
  size_t pos_ = 0;
  int depth_ = 0;
  // Shared by all ICON statements of a script, so images from different files get different ids.
  uint16_t nextIconId_ = 1;
  CompiledScript result_;
};

}  // namespace

CompiledScript CompileScript(const std::vector<Token>& tokens,
                             const std::vector<std::filesystem::path>& searchDirectories) {
  return Parser(tokens, searchDirectories).Run();
}

}  // namespace rc
