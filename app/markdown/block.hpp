#pragma once
// The Markdown document model the preview draws: a list of blocks whose
// text runs carry their styles, links and source lines. Offsets are UTF-8
// bytes into the text they belong to; ranges are half-open.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tarv::markdown {

struct Style {
  bool bold = false, italic = false, strike = false, underline = false, mark = false, code = false,
       image = false;
  bool plain() const { return !(bold || italic || strike || underline || mark || code || image); }
  friend bool operator==(const Style&, const Style&) = default;
};

struct Span {
  std::size_t start = 0, end = 0;
  Style style;
  friend bool operator==(const Span&, const Span&) = default;
};

struct Link {
  std::size_t start = 0, end = 0;
  std::string url;
  friend bool operator==(const Link&, const Link&) = default;
};

// One run of rich text: a paragraph, heading, table cell or summary.
struct Inline {
  std::string text;
  std::vector<Span> spans;
  std::vector<Link> links;
  std::uint32_t line_start = 0, line_end = 0;

  // Plain text with the given source lines and no styles.
  static Inline plain(std::string text, std::uint32_t first = 0, std::uint32_t last = 0) {
    return Inline{std::move(text), {}, {}, first, last};
  }
};

enum class AlertKind : std::uint8_t { Note, Tip, Important, Warning, Caution };
enum class Align : std::uint8_t { Left, Center, Right };

struct Block;

struct Item {
  std::vector<Block> blocks;
  std::optional<bool> task;  // absent for an ordinary item
};

struct FrontMatter {
  std::vector<std::pair<std::string, std::string>> entries;
  std::string raw;
  std::uint32_t line_start = 0, line_end = 0;
};
struct Heading {
  Inline text;
  std::uint8_t level = 1;
};
struct Paragraph {
  Inline text;
};
struct Image {
  std::string src, alt, title;
  std::uint32_t line_start = 0, line_end = 0;
};
struct CodeBlock {
  std::string lang, code;
  std::uint32_t line_start = 0, line_end = 0;
};
struct Quote {
  std::vector<Block> blocks;
  std::optional<AlertKind> alert;
};
struct List {
  std::optional<std::uint64_t> start;  // absent for a bullet list
  std::vector<Item> items;
};
struct Rule {};
struct Table {
  std::vector<Align> aligns;
  std::vector<std::vector<Inline>> rows;  // the first row is the header
};
struct Details {
  Inline summary;
  std::vector<Block> blocks;
  std::uint32_t line_start = 0, line_end = 0;
  bool open = false;
};
struct Html {
  std::string html;
  std::uint32_t line_start = 0, line_end = 0;
};

struct Block {
  std::variant<FrontMatter, Heading, Paragraph, Image, CodeBlock, Quote, List, Rule, Table, Details,
               Html>
      v;

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(v);
  }
  template <class T>
  const T& as() const {
    return std::get<T>(v);
  }
  template <class T>
  T& as() {
    return std::get<T>(v);
  }
};

using Document = std::vector<Block>;

// The default summary of a details element.
inline constexpr std::string_view kDefaultSummary = "详细信息";

// Containers (quotes, list items, details) nest at most this deep; deeper
// content is kept as text of the innermost container that was still
// allowed, so a crafted file cannot exhaust the stack of the recursive
// renderers and destructors.
inline constexpr int kMaxNesting = 64;

}  // namespace tarv::markdown
