/*
 * Turns the text of a code block into styled byte ranges. tokenize_code normalises the language
 * id, then either classes whole lines of a diff or fills a Language with switches and runs Lexer
 * over the bytes. Lexer::run skips blanks and tracks line starts, while step recognises one token
 * and returns where to resume, so tokens come out in text order without overlap. highlight_code
 * then maps each token's class to a style. Bytes that match no rule yield no token.
 */
#include "markdown/highlight.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "markdown/html.hpp"
#include "tarv/text/white_space.hpp"

namespace tarv::markdown {

namespace {

enum class Comments : std::uint8_t { None, Slash, Hash, Sql };

// A default-made one still lets Lexer find strings, numbers, `@` names and capitalised types, so
// an unknown id gets partial colouring. The keywords span points at the constant arrays below,
// which live as long as the program.
struct Language {
  Comments comments = Comments::None;
  std::span<const std::string_view> keywords;
  bool rust = false, json_keys = false, kv_keys = false, toml = false, sql = false;
};

// `Self`, `Some`, `None`, `Ok` and `Err` are listed because the keyword lookup runs before the
// test for types, which would otherwise claim most of them.
constexpr std::string_view kRust[] = {
    "as",     "async",  "await", "break", "const", "continue", "crate",  "dyn",  "else",
    "enum",   "false",  "fn",    "for",   "if",    "impl",     "in",     "let",  "loop",
    "match",  "mod",    "move",  "mut",   "pub",   "ref",      "return", "self", "Self",
    "static", "struct", "super", "trait", "true",  "type",     "unsafe", "use",  "where",
    "while",  "Some",   "None",  "Ok",    "Err"};
constexpr std::string_view kJs[] = {
    "as",       "async",    "await", "break",      "case",      "catch",  "class",     "const",
    "continue", "default",  "else",  "export",     "extends",   "false",  "finally",   "for",
    "from",     "function", "if",    "implements", "import",    "in",     "interface", "keyof",
    "let",      "new",      "null",  "of",         "readonly",  "return", "switch",    "throw",
    "true",     "try",      "type",  "typeof",     "undefined", "var",    "while"};
// One merged list for ten ids, so a word of one language is also coloured in the others: `defer`
// counts as a keyword in C too.
constexpr std::string_view kC[] = {
    "async",  "await",  "case",    "catch",   "class",    "const", "defer",  "else",      "enum",
    "false",  "fn",     "for",     "func",    "guard",    "if",    "import", "interface", "let",
    "nil",    "null",   "package", "private", "protocol", "pub",   "public", "return",    "static",
    "struct", "switch", "throw",   "true",    "try",      "var",   "void",   "while"};
constexpr std::string_view kPython[] = {
    "False", "None",     "True",   "and",  "as",    "async",  "await",   "break",
    "class", "continue", "def",    "elif", "else",  "except", "finally", "for",
    "from",  "if",       "import", "in",   "is",    "lambda", "not",     "or",
    "pass",  "raise",    "return", "try",  "while", "with",   "yield"};
constexpr std::string_view kShell[] = {"case",   "do",    "done", "elif", "else", "esac", "exit",
                                       "export", "false", "fi",   "for",  "if",   "in",   "local",
                                       "return", "set",   "then", "true", "while"};
constexpr std::string_view kJson[] = {"true", "false", "null"};
// These colour values. A word at the start of a line that is followed by `:` or `=` has already
// left as a Key, so `yes: no` gives a Key and then a Keyword.
constexpr std::string_view kKeyValue[] = {"true", "false", "null", "yes", "no"};
// Entries must be upper case: step upper-cases the word before it compares, so a lower-case entry
// would never match.
constexpr std::string_view kSql[] = {"ON",     "BY",     "AS",     "OR",     "SET",    "AND",
                                     "NOT",    "KEY",    "FROM",   "INTO",   "DROP",   "JOIN",
                                     "LEFT",   "NULL",   "WHERE",  "ALTER",  "TABLE",  "INDEX",
                                     "RIGHT",  "INNER",  "GROUP",  "ORDER",  "LIMIT",  "SELECT",
                                     "INSERT", "VALUES", "UPDATE", "DELETE", "CREATE", "PRIMARY"};

// Compares exactly, so the id must come trimmed and in lower case, as tokenize_code passes it.
Language language(std::string_view id) {
  auto in = [&](std::initializer_list<std::string_view> ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  Language l;
  if (in({"rs", "rust"})) {
    l.comments = Comments::Slash, l.keywords = kRust, l.rust = true;
  } else if (in({"js", "ts", "jsx", "tsx", "mjs", "cjs", "javascript", "typescript"})) {
    l.comments = Comments::Slash, l.keywords = kJs;
  } else if (in({"c", "h", "cc", "cpp", "hpp", "go", "zig", "java", "swift", "kotlin"})) {
    l.comments = Comments::Slash, l.keywords = kC;
  } else if (id == "css") {
    l.comments = Comments::Slash;
  } else if (id == "json") {
    l.keywords = kJson, l.json_keys = true;
  } else if (id == "jsonc") {
    l.comments = Comments::Slash, l.keywords = kJson, l.json_keys = true;
  } else if (in({"py", "python"})) {
    l.comments = Comments::Hash, l.keywords = kPython;
  } else if (in({"sh", "zsh", "bash", "shell"})) {
    l.comments = Comments::Hash, l.keywords = kShell;
  } else if (in({"yaml", "yml"})) {
    l.comments = Comments::Hash, l.keywords = kKeyValue, l.kv_keys = true;
  } else if (id == "toml") {
    l.comments = Comments::Hash, l.keywords = kKeyValue, l.kv_keys = true, l.toml = true;
  } else if (id == "sql") {
    l.comments = Comments::Sql, l.keywords = kSql, l.sql = true;
  }
  return l;
}

// ASCII letters only, independent of locale. The bytes of a multi-byte UTF-8 character are not
// word characters and end an identifier.
bool alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool word(char c) { return alpha(c) || digit(c) || c == '_'; }

// Gives a line at most one token, without its newline; context lines get none.
void diff_tokens(std::string_view code, std::vector<Token>& out) {
  std::size_t pos = 0;
  // `<=` lets pos equal the size, after a final newline or for empty code. The line is then empty,
  // emits nothing and ends the loop.
  while (pos <= code.size()) {
    std::size_t nl = code.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? code.size() : nl;
    std::string_view line = code.substr(pos, end - pos);
    // Tested before the single signs, since `---` and `+++` would also match those.
    if (line.starts_with("+++") || line.starts_with("---") || line.starts_with("@@")) {
      out.push_back({{pos, end}, TokenClass::DiffHeader});
    } else if (line.starts_with("-")) {
      out.push_back({{pos, end}, TokenClass::DiffRemoved});
    } else if (line.starts_with("+")) {
      out.push_back({{pos, end}, TokenClass::DiffAdded});
    }
    // Must come before the addition: npos + 1 wraps to 0 and the scan would start over without
    // end.
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
}

// Keeps references to the language and the output, and a view of the code, so all three must
// outlive it.
class Lexer {
 public:
  Lexer(const Language& l, std::string_view s, std::vector<Token>& out) : l_(l), s_(s), out_(out) {}

  void run() {
    bool line_start = true;
    std::size_t i = 0;
    const std::size_t n = s_.size();
    while (i < n) {
      char c = s_[i];
      if (c == '\t' || c == '\r' || c == ' ') {
        ++i;
        continue;
      }
      if (c == '\n') {
        ++i;
        line_start = true;
        continue;
      }
      // The flag is cleared before the step, so only the first token of a line, indented or not,
      // sees it: in `a: b: c` just `a` can become a Key.
      bool at_line_start = line_start;
      line_start = false;
      // step must return more than i, or this loop would not end.
      i = step(i, at_line_start);
    }
  }

 private:
  bool at(std::size_t i, std::string_view p) const { return s_.substr(i).starts_with(p); }
  // Past the end it yields NUL, which equals none of the characters compared, so lookaheads need
  // no bounds check.
  char byte(std::size_t i) const { return i < s_.size() ? s_[i] : '\0'; }
  void emit(std::size_t a, std::size_t b, TokenClass c) {
    if (b > a) out_.push_back({{a, b}, c});
  }
  // Stops on the newline, not after it, so that run still sees it and sets the line start again.
  std::size_t to_line_end(std::size_t i) const {
    std::size_t nl = s_.find('\n', i);
    return nl == std::string_view::npos ? s_.size() : nl;
  }

  // The order of the tests decides. Comments come first so that quotes inside them open no string,
  // and the Rust lifetime test comes before the general quote test.
  std::size_t step(std::size_t i, bool line_start) {
    const char c = s_[i];
    const std::size_t n = s_.size();
    bool slash = l_.comments == Comments::Slash;
    if ((slash && at(i, "//")) || (l_.comments == Comments::Hash && c == '#') ||
        (l_.comments == Comments::Sql && at(i, "--"))) {
      std::size_t e = to_line_end(i);
      emit(i, e, TokenClass::Comment);
      return e;
    }
    if (slash && at(i, "/*")) {
      std::size_t close = s_.find("*/", i + 2);
      std::size_t e = close == std::string_view::npos ? n : close + 2;
      emit(i, e, TokenClass::Comment);
      return e;
    }
    // Counts brackets so that `#[a[0]]` is one token: the depth reaches 2, the first `]` brings it
    // back to 1 and the second ends the token. A newline ends it as well.
    if (l_.rust && (at(i, "#[") || at(i, "#!["))) {
      int depth = 0;
      std::size_t j = i;
      while (j < n) {
        char d = s_[j];
        if (d == '\n') break;
        if (d == '[') ++depth;
        if (d == ']') {
          if (depth <= 1) {
            ++j;
            break;
          }
          --depth;
        }
        ++j;
      }
      emit(i, j, TokenClass::Annotation);
      return j;
    }
    // Applies to every language that reaches Lexer. Dots are taken along, so `@app.route` is one
    // token.
    if (c == '@' && (alpha(byte(i + 1)) || byte(i + 1) == '_')) {
      std::size_t j = i + 1;
      while (j < n && (word(s_[j]) || s_[j] == '.')) ++j;
      emit(i, j, TokenClass::Annotation);
      return j;
    }
    // The line-start condition leaves value arrays such as `a = [1]` alone. In `[[bin]]` the first
    // `]` is at 5, so e is 6, and the second bracket moves it to 7. Without a `]` on the line, the
    // rest of the line is the header.
    if (l_.toml && line_start && c == '[') {
      std::size_t close = s_.find(']', i);
      std::size_t nl = to_line_end(i);
      std::size_t e;
      if (close != std::string_view::npos && close < nl) {
        e = close + 1;
        if (byte(e) == ']') ++e;
      } else {
        e = nl;
      }
      emit(i, e, TokenClass::TableHeader);
      return e;
    }
    // Tells the lifetime `'a` from the character `'a'` by the third byte. Without this branch a
    // lifetime would open a string that runs on to the next quote or the line end.
    if (l_.rust && c == '\'' && (alpha(byte(i + 1)) || byte(i + 1) == '_') && byte(i + 2) != '\'') {
      std::size_t j = i + 1;
      while (j < n && word(s_[j])) ++j;
      emit(i, j, TokenClass::Annotation);
      return j;
    }
    if (c == '"' || c == '\'' || c == '`') {
      std::size_t j = i + 1;
      while (j < n) {
        char d = s_[j];
        // Skips the escaped byte so that `\"` does not close the string. The bound keeps j from
        // passing n when a backslash is the last byte.
        if (d == '\\' && j + 1 < n) {
          j += 2;
          continue;
        }
        if (d == c) {
          ++j;
          break;
        }
        // An unclosed quote ends before the newline, which is left for run; a backtick string may
        // span lines.
        if (d == '\n' && c != '`') break;
        ++j;
      }
      TokenClass cls = TokenClass::String;
      // A string is a key when a colon follows after optional blanks, so `"a" : "b"` gives Key and
      // then String. The colon stays outside the token.
      if (l_.json_keys) {
        std::size_t k = j;
        while (k < n && (s_[k] == ' ' || s_[k] == '\t')) ++k;
        if (byte(k) == ':') cls = TokenClass::Key;
      }
      emit(i, j, cls);
      return j;
    }
    // Takes letters, underscores and dots too, which covers `0xFF`, `1.5e3` and `1_000u32` in one
    // token. A leading sign is not part of it.
    if (digit(c)) {
      std::size_t j = i + 1;
      while (j < n && (word(s_[j]) || s_[j] == '.')) ++j;
      emit(i, j, TokenClass::Number);
      return j;
    }
    if (alpha(c) || c == '_') {
      // Takes the longest word, so `for` is not found inside `format`. With kv_keys a hyphen joins
      // in, making `my-key` one name.
      std::size_t j = i + 1;
      while (j < n && (word(s_[j]) || (l_.kv_keys && s_[j] == '-'))) ++j;
      std::string_view id = s_.substr(i, j - i);
      if (l_.kv_keys && line_start) {
        std::size_t k = j;
        while (k < n && (s_[k] == ' ' || s_[k] == '\t')) ++k;
        if (byte(k) == ':' || byte(k) == '=') {
          emit(i, j, TokenClass::Key);
          return j;
        }
      }
      if (l_.rust && byte(j) == '!') {
        emit(i, j + 1, TokenClass::Annotation);
        return j + 1;
      }
      // Declared outside the branch because cmp may view it until the lookup is done. Only the
      // comparison uses the upper-cased copy: `select` matches SELECT while the token keeps the
      // source range.
      std::string upper;
      std::string_view cmp = id;
      if (l_.sql) {
        upper = std::string(id);
        for (char& u : upper)
          if (u >= 'a' && u <= 'z') u = char(u - 32);
        cmp = upper;
      }
      // Otherwise a leading capital plus some lower-case letter makes a type: `Foo` does, `MAX`
      // and `T` do not.
      if (std::find(l_.keywords.begin(), l_.keywords.end(), cmp) != l_.keywords.end()) {
        emit(i, j, TokenClass::Keyword);
      } else if (id[0] >= 'A' && id[0] <= 'Z' &&
                 std::any_of(id.begin(), id.end(), [](char x) { return x >= 'a' && x <= 'z'; })) {
        emit(i, j, TokenClass::Type);
      }
      return j;
    }
    // Punctuation and non-ASCII bytes pass one at a time without a token.
    return i + 1;
  }

  const Language& l_;
  std::string_view s_;
  std::vector<Token>& out_;
};

}  // namespace

std::vector<Token> tokenize_code(std::string_view lang, std::string_view code) {
  std::string id = ascii_lower(text::trim_white_space(lang));
  std::vector<Token> out;
  // These ids get no tokens at all, unlike an unknown id, which still goes through Lexer with
  // default rules.
  if (id.empty() || id == "text" || id == "txt" || id == "plain" || id == "ascii" ||
      id == "diagram")
    return out;
  if (id == "diff" || id == "patch") {
    diff_tokens(code, out);
    return out;
  }
  Language l = language(id);
  Lexer(l, code, out).run();
  return out;
}

}  // namespace tarv::markdown

namespace tarv::markdown {

// A class without a case would keep the default style. TableHeader and Keyword share their colours
// and differ only in weight, 600 against 500.
ui::TextStyle token_style(TokenClass cls, Scheme s) {
  const Palette& p = palette(s);
  ui::TextStyle t;
  switch (cls) {
    case TokenClass::Comment: t.color = p.text_muted, t.italic = true; break;
    case TokenClass::Annotation: t.color = pick(s, 0xbe185dff, 0xf9a8d4ff); break;
    case TokenClass::TableHeader: t.color = pick(s, 0x7c3aedff, 0xc4b5fdff), t.weight = 600; break;
    case TokenClass::String: t.color = pick(s, 0x15803dff, 0x86efacff); break;
    case TokenClass::Key: t.color = pick(s, 0x1d4ed8ff, 0x93c5fdff); break;
    case TokenClass::Number: t.color = pick(s, 0xb45309ff, 0xfcd34dff); break;
    case TokenClass::Keyword: t.color = pick(s, 0x7c3aedff, 0xc4b5fdff), t.weight = 500; break;
    case TokenClass::Type: t.color = pick(s, 0x0369a1ff, 0x7dd3fcff); break;
    case TokenClass::DiffHeader: t.color = pick(s, 0x0369a1ff, 0x7dd3fcff), t.weight = 500; break;
    case TokenClass::DiffRemoved: t.color = p.danger; break;
    case TokenClass::DiffAdded: t.color = p.success; break;
  }
  return t;
}

std::vector<Highlight> highlight_code(std::string_view lang, std::string_view code, Scheme s) {
  std::vector<Highlight> out;
  for (const Token& t : tokenize_code(lang, code)) out.push_back({t.range, token_style(t.cls, s)});
  return out;
}

}  // namespace tarv::markdown
