/*
 * Turns Markdown text into a Document, a tree of blocks. parse_at makes the text valid UTF-8,
 * takes out front matter and lets cmark-gfm build its tree; walk then turns that tree into start,
 * end and leaf calls on a Builder. The Builder keeps a stack of open containers and one open
 * inline text, and hands finished blocks to the container on top or to the document. HTML is read
 * by a few rules, and a complete details element sends its inside through parse_at again, one
 * level deeper. cur must be set before each call.
 */
#include "markdown/parse.hpp"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "markdown/html.hpp"
#include "tarv/text/utf8.hpp"
#include "tarv/text/white_space.hpp"

namespace tarv::markdown {

// CJK text is written without spaces between words, so push adds no space for a line break beside
// one of these characters, and take_alert lets one follow a marker directly. CJK punctuation and
// full-width forms count as well, such as U+3002 and U+FF0C.
bool is_cjk_char(char32_t c) {
  return (c >= 0x3000 && c <= 0x303F) || (c >= 0x3040 && c <= 0x30FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FA1F);
}

namespace {

using Lines = std::pair<std::uint32_t, std::uint32_t>;

bool is_blank(std::string_view s) { return text::trim_white_space(s).empty(); }

char32_t first_char(std::string_view s) { return s.empty() ? 0 : text::decode_utf8(s, 0).scalar; }

char32_t last_char(std::string_view s) {
  if (s.empty()) return 0;
  // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte, so the last character is
  // decoded whole: for "é" (C3 A9) it goes from A9 to C3.
  std::size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return text::decode_utf8(s, i).scalar;
}

std::string_view trim(std::string_view s) { return text::trim_white_space(s); }

// ---- Events: the parser's tree walked as start, end and leaf events. ----

enum class Tag : std::uint8_t {
  Paragraph,
  Heading,
  Quote,
  CodeBlock,
  HtmlBlock,
  Metadata,
  List,
  Item,
  Table,
  TableHead,
  TableRow,
  TableCell,
  Emphasis,
  Strong,
  Strike,
  Link,
  Image
};

// An open container. One type serves all kinds: Quote, Item and Details collect blocks, a List
// collects items, and a Table collects rows, with row holding the cells of the row under way.
struct Frame {
  enum class Kind : std::uint8_t { Quote, List, Item, Table, Details };
  explicit Frame(Kind k) : kind(k) {}
  Kind kind;
  std::vector<Block> blocks;
  std::optional<std::uint64_t> start;  // list
  std::vector<Item> items;             // list
  std::optional<bool> task;            // item
  std::vector<Align> aligns;           // table
  std::vector<std::vector<Inline>> rows;
  std::vector<Inline> row;
  Inline summary;  // details
  Lines lines{0, 0};
  bool open = false;
};

// An image between its start and its end. cmark gives the alt text as child nodes, so push gathers
// it here. standalone means that the image becomes a block of its own instead of styled text in
// its paragraph.
struct ImageCapture {
  std::string src, title, alt;
  Lines lines;
  bool standalone = false;
};

// Declared ahead because html_block_rules calls it for the inside of a details element. base_depth
// is the nesting already used outside that text, so the limit holds across the nested parses
// together.
Document parse_at(std::string_view text, int base_depth);

// At most one inline text is being filled at a time. flush_loose closes it as a paragraph before
// another block begins, which keeps the blocks in source order.
class Builder {
 public:
  explicit Builder(int base_depth) : base_depth_(base_depth) {}

  // The source lines of the node being handled. walk sets them before each event, and blocks and
  // inline texts copy them from here.
  Lines cur{1, 1};

  // ---- Event entry points ----
  void start(Tag tag, cmark_node* node);
  void end(Tag tag, cmark_node* node);
  void text_event(std::string_view t) {
    if (code_) {
      append_code(t);
      return;
    }
    if (raw_) {
      raw_->text.append(t);
      return;
    }
    push(t, style());
  }
  void inline_code(std::string_view t) {
    if (code_ || raw_) return;
    Style s = style();
    s.code = true;
    push(t, s);
  }
  void html_event(std::string_view t) {
    if (raw_) {
      raw_->text.append(t);
      return;
    }
    if (code_) return;
    handle_inline_html(t);
  }
  // The break is only noted here; push decides whether it becomes a space once it sees the text
  // that follows.
  void soft_break() {
    if (code_ || raw_) return;
    if (summary_capture_) {
      summary_.push_back(' ');
    } else {
      space_pending_ = true;
    }
  }
  void hard_break() {
    if (code_ || raw_) return;
    space_pending_ = false;
    push("\n", style());
  }
  void rule() {
    if (code_ || raw_) return;
    space_pending_ = false;
    flush_loose();
    block(Block{Rule{}});
  }
  // Must come right after the item's start, before another frame goes on top.
  void task_marker(bool checked) {
    if (code_ || raw_) return;
    if (!stack_.empty() && stack_.back().kind == Frame::Kind::Item) stack_.back().task = checked;
  }
  // A code block arrives whole: its start, its text, its end.
  void code_block(std::string lang, std::string_view literal, Lines text_lines) {
    flush_loose();
    std::string code(literal);
    // Only one newline goes, the one that ends the last line; blank lines before it belong to the
    // code.
    if (!code.empty() && code.back() == '\n') code.pop_back();
    // An empty code block has no text lines, so it takes the lines of the block itself.
    Lines l = literal.empty() ? cur : text_lines;
    block(Block{CodeBlock{std::move(lang), std::move(code), l.first, l.second}});
  }
  void html_block(std::string_view literal) {
    flush_loose();
    html_block_rules(literal, cur);
  }
  void front_matter(std::string_view raw_text, Lines lines);

  Document finish();

 private:
  struct Raw {
    std::string text;
  };

  // The top of styles_ is the complete style in force, not a difference. An opener copies it, sets
  // one flag and pushes the copy, so strong text inside emphasis is both, and closing it is a
  // single pop.
  Style style() const { return styles_.empty() ? Style{} : styles_.back(); }
  void with(Style s) { styles_.push_back(s); }
  void pop_style() {
    if (!styles_.empty()) styles_.pop_back();
  }
  // Lists and tables do not count, because a list's content sits in its items: a quote holding a
  // list with an open item adds 2, not 3.
  int depth() const {
    int d = base_depth_;
    for (const auto& f : stack_)
      if (f.kind != Frame::Kind::List && f.kind != Frame::Kind::Table) ++d;
    return d;
  }
  bool may_nest() const { return depth() < kMaxNesting; }

  void append_code(std::string_view) {}
  void push(std::string_view t, Style s);
  void block(Block b);
  void flush_loose();
  void close_quote(Frame f);
  void place_details(Frame f);
  void handle_inline_html(std::string_view html);
  void html_block_rules(std::string_view collected, Lines lines);
  void close_link();
  std::optional<Frame> pop() {
    if (stack_.empty()) return std::nullopt;
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    return f;
  }

  int base_depth_;
  Document blocks_;
  std::vector<Frame> stack_;
  std::vector<Style> styles_;
  // Open links: the byte offset in the open text where each began, and its address.
  std::vector<std::pair<std::size_t, std::string>> links_;
  // The inline text being filled. Without a value, the next push starts a new one.
  std::optional<Inline> open_;
  bool space_pending_ = false;
  // While set, push sends text to summary_ instead of the open inline text.
  bool summary_capture_ = false;
  std::string summary_;
  bool code_ = false;       // never set: code blocks arrive whole
  std::optional<Raw> raw_;  // never set: HTML blocks arrive whole
  std::optional<ImageCapture> image_;
  // Whether each open cmark container pushed a frame (false past the
  // nesting limit), so its end pops only what its start pushed.
  std::vector<bool> opened_;
};

// Inline text goes to the first place that applies: the summary being captured, the alt text of a
// standalone image, or open_. The text of an image within a sentence goes both to its alt and to
// open_.
void Builder::push(std::string_view t, Style s) {
  if (summary_capture_) {
    summary_.append(t);
    return;
  }
  if (image_) {
    image_->alt.append(t);
    if (image_->standalone) return;
  }
  bool pending = space_pending_;
  space_pending_ = false;
  // Text can come with nothing open, for example after a standalone image in the same paragraph.
  // It starts a new inline text, which flush_loose later makes a paragraph.
  if (!open_) {
    open_ = Inline{};
    open_->line_start = cur.first;
    open_->line_end = cur.second;
  }
  open_->line_end = std::max(open_->line_end, cur.second);
  // A soft break becomes a space only between two characters that are neither white space nor CJK:
  // "foo" and "bar" give "foo bar", while "你" and "好" are joined directly. One CJK side is enough
  // to leave the space out, and so is an empty text before it.
  if (pending && !t.empty() && !open_->text.empty()) {
    char32_t p = last_char(open_->text), n = first_char(t);
    if (!text::is_white_space(p) && !text::is_white_space(n) && !is_cjk_char(p) &&
        !is_cjk_char(n)) {
      std::size_t at = open_->text.size();
      open_->text.push_back(' ');
      // The space takes the enclosing style, not s, so a break before inline code does not put a
      // code-styled space in front of it.
      Style inner = style();
      if (!inner.plain()) open_->spans.push_back({at, at + 1, inner});
    }
  }
  std::size_t at = open_->text.size();
  open_->text.append(t);
  // Spans are byte ranges in the text, and plain text gets none, so a stretch without a span is
  // plain.
  if (!s.plain() && !t.empty()) open_->spans.push_back({at, open_->text.size(), s});
}

void Builder::block(Block b) {
  space_pending_ = false;
  if (!stack_.empty()) {
    Frame& f = stack_.back();
    if (f.kind == Frame::Kind::Quote || f.kind == Frame::Kind::Item ||
        f.kind == Frame::Kind::Details) {
      f.blocks.push_back(std::move(b));
      return;
    }
  }
  // Reached with an empty stack, or with a List or Table on top, as these hold no loose blocks.
  blocks_.push_back(std::move(b));
}

void Builder::flush_loose() {
  space_pending_ = false;
  if (!open_) return;
  Inline t = std::move(*open_);
  open_.reset();
  // Blank text is dropped. start opens a paragraph before its content is known, so one that held
  // only a summary tag, say, would otherwise leave an empty paragraph.
  if (!is_blank(t.text)) block(Block{Paragraph{std::move(t)}});
}

// Alert markers: "[!NOTE]" and its kin at the start of a quote's first
// paragraph, followed by the end, white space or a CJK character.
std::optional<AlertKind> take_alert(Inline& para) {
  static constexpr std::array<std::pair<std::string_view, AlertKind>, 5> markers{{
      {"[!NOTE]", AlertKind::Note},
      {"[!TIP]", AlertKind::Tip},
      {"[!IMPORTANT]", AlertKind::Important},
      {"[!WARNING]", AlertKind::Warning},
      {"[!CAUTION]", AlertKind::Caution},
  }};
  std::string_view all = para.text;
  std::size_t lead = 0;
  // White space before the marker is stepped over but counted in lead, so the cut below removes it
  // too.
  while (lead < all.size()) {
    auto st = text::decode_utf8(all, lead);
    if (!st.valid() || !text::is_white_space(st.scalar)) break;
    lead += st.length;
  }
  std::string_view t = all.substr(lead);
  for (const auto& [marker, kind] : markers) {
    // Letter case does not matter: "[!note]" counts as well.
    if (t.size() < marker.size() || ascii_lower(t.substr(0, marker.size())) != ascii_lower(marker))
      continue;
    std::string_view rest = t.substr(marker.size());
    char32_t next = first_char(rest);
    if (!rest.empty() && !text::is_white_space(next) && !is_cjk_char(next)) continue;
    // For "[!NOTE] Read this" cut is 8: seven bytes of marker and one space. A soft break after
    // the marker has already become a space in push, while a hard break is the newline taken
    // below.
    std::size_t cut = lead + marker.size();
    while (cut < all.size() && (all[cut] == ' ' || all[cut] == '\t')) ++cut;
    if (cut < all.size() && all[cut] == '\n') ++cut;
    para.text.erase(0, cut);
    // Spans and links must move with the text. With cut 8, a span from 10 to 14 becomes 2 to 6,
    // one from 5 to 12 becomes 0 to 4, and one that ends by 8 is dropped.
    auto shift = [cut](std::size_t& s, std::size_t& e) {
      s = s > cut ? s - cut : 0;
      e = e > cut ? e - cut : 0;
    };
    std::erase_if(para.spans, [&](Span& sp) {
      if (sp.end <= cut) return true;
      shift(sp.start, sp.end);
      return sp.start >= sp.end;
    });
    std::erase_if(para.links, [&](Link& l) {
      if (l.end <= cut) return true;
      shift(l.start, l.end);
      return l.start >= l.end;
    });
    return kind;
  }
  return std::nullopt;
}

void Builder::close_quote(Frame f) {
  Quote q{std::move(f.blocks), std::nullopt};
  // Only a paragraph that comes first can hold the marker. If the marker was all it held, the
  // paragraph goes, so the alert begins with its real content.
  if (!q.blocks.empty() && q.blocks.front().is<Paragraph>()) {
    Inline& para = q.blocks.front().as<Paragraph>().text;
    q.alert = take_alert(para);
    if (q.alert && is_blank(para.text)) q.blocks.erase(q.blocks.begin());
  }
  block(Block{std::move(q)});
}

// Serves both a details element whose closing tag came and one still open when finish runs. A
// blank summary is replaced by the default one but keeps its lines.
void Builder::place_details(Frame f) {
  Details d{std::move(f.summary), std::move(f.blocks), f.lines.first, f.lines.second, f.open};
  if (is_blank(d.summary.text))
    d.summary =
        Inline::plain(std::string(kDefaultSummary), d.summary.line_start, d.summary.line_end);
  block(Block{std::move(d)});
}

void Builder::close_link() {
  if (links_.empty()) return;
  auto [start, url] = std::move(links_.back());
  links_.pop_back();
  // If the text has not grown since the link began, or no text is open, there is nothing to click
  // and no link is stored.
  if (open_ && start < open_->text.size())
    open_->links.push_back({start, open_->text.size(), std::move(url)});
}

// cmark may give null for a string, and building a std::string from null is undefined.
std::string node_str(const char* s) { return s ? std::string(s) : std::string(); }

void Builder::start(Tag tag, cmark_node* node) {
  switch (tag) {
    case Tag::Paragraph:
    case Tag::Heading:
      flush_loose();
      // Opened at once rather than at the first push, so the text starts with the lines of the
      // whole paragraph or heading.
      open_ = Inline{};
      open_->line_start = cur.first;
      open_->line_end = cur.second;
      break;
    case Tag::Quote:
      flush_loose();
      // Past the limit no frame is pushed, so the quote's blocks join the enclosing container.
      opened_.push_back(may_nest());
      if (opened_.back()) stack_.push_back(Frame(Frame::Kind::Quote));
      break;
    case Tag::List: {
      flush_loose();
      opened_.push_back(may_nest());
      if (!opened_.back()) break;
      Frame f{Frame::Kind::List};
      // start is set for ordered lists only, so an absent value means bullets. Raising negative
      // values to 0 keeps them from wrapping in the unsigned type.
      if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST)
        f.start = std::uint64_t(std::max(0, cmark_node_get_list_start(node)));
      stack_.push_back(std::move(f));
      break;
    }
    case Tag::Item:
      // Past the nesting limit the item's content stays in the enclosing
      // container as its own paragraphs.
      opened_.push_back(may_nest() && !stack_.empty() && stack_.back().kind == Frame::Kind::List);
      if (opened_.back()) {
        stack_.push_back(Frame(Frame::Kind::Item));
      } else {
        flush_loose();
      }
      break;
    // A table is not held back by the nesting limit and adds nothing to opened_, so its end pops
    // the frame without asking.
    case Tag::Table: {
      flush_loose();
      Frame f{Frame::Kind::Table};
      std::uint16_t n = cmark_gfm_extensions_get_table_columns(node);
      const std::uint8_t* a = cmark_gfm_extensions_get_table_alignments(node);
      for (std::uint16_t i = 0; i < n; ++i) {
        char c = a ? char(a[i]) : 0;
        // cmark-gfm gives each alignment as a letter, or 0 when the column names none; that case
        // becomes left.
        f.aligns.push_back(c == 'c' ? Align::Center : c == 'r' ? Align::Right : Align::Left);
      }
      stack_.push_back(std::move(f));
      break;
    }
    case Tag::TableHead:
    case Tag::TableRow:
      if (!stack_.empty() && stack_.back().kind == Frame::Kind::Table) stack_.back().row.clear();
      break;
    case Tag::TableCell:
      open_ = Inline{};
      open_->line_start = cur.first;
      open_->line_end = cur.second;
      break;
    case Tag::Emphasis: {
      Style s = style();
      s.italic = true;
      with(s);
      break;
    }
    case Tag::Strong: {
      Style s = style();
      s.bold = true;
      with(s);
      break;
    }
    case Tag::Strike: {
      Style s = style();
      s.strike = true;
      with(s);
      break;
    }
    case Tag::Link:
      // With no open text the next push starts a new one, so the link begins at offset 0.
      links_.emplace_back(open_ ? open_->text.size() : 0, node_str(cmark_node_get_url(node)));
      break;
    case Tag::Image: {
      bool in_table = !stack_.empty() && stack_.back().kind == Frame::Kind::Table;
      // An image stands alone when only blank text comes before it in its paragraph, outside links
      // and tables. Text after it does not matter: it becomes a paragraph of its own.
      bool standalone = !in_table && links_.empty() && (!open_ || is_blank(open_->text));
      image_ = ImageCapture{node_str(cmark_node_get_url(node)),
                            node_str(cmark_node_get_title(node)), "", cur, standalone};
      // Within a sentence the alt text is pushed as ordinary text that carries the image flag. end
      // takes this style off again.
      if (!standalone) {
        Style s = style();
        s.image = true;
        with(s);
      }
      break;
    }
    case Tag::CodeBlock:
    case Tag::HtmlBlock:
    case Tag::Metadata: break;  // arrive whole
  }
}

void Builder::end(Tag tag, cmark_node* node) {
  auto pop_kind = [&](Frame::Kind k) -> std::optional<Frame> {
    auto f = pop();
    if (!f || f->kind != k) return std::nullopt;
    return f;
  };
  // To be called exactly once at the end of each quote, list and item, since it takes away the
  // entry that the start added.
  auto was_opened = [&] {
    if (opened_.empty()) return false;
    bool o = opened_.back();
    opened_.pop_back();
    return o;
  };
  switch (tag) {
    case Tag::Paragraph: flush_loose(); break;
    case Tag::Heading:
      // No text is open when a standalone image took its place; then no heading is made.
      if (open_) {
        Inline t = std::move(*open_);
        open_.reset();
        auto level = std::uint8_t(std::clamp(cmark_node_get_heading_level(node), 1, 6));
        block(Block{Heading{std::move(t), level}});
      }
      break;
    case Tag::Quote:
      flush_loose();
      if (!was_opened()) break;
      if (auto f = pop_kind(Frame::Kind::Quote)) close_quote(std::move(*f));
      break;
    case Tag::List:
      if (!was_opened()) break;
      if (auto f = pop_kind(Frame::Kind::List)) block(Block{List{f->start, std::move(f->items)}});
      break;
    case Tag::Item: {
      flush_loose();
      if (!was_opened()) break;
      auto f = pop();
      if (f && f->kind == Frame::Kind::Item && !stack_.empty() &&
          stack_.back().kind == Frame::Kind::List)
        stack_.back().items.push_back(Item{std::move(f->blocks), f->task});
      break;
    }
    case Tag::Table:
      if (auto f = pop_kind(Frame::Kind::Table))
        block(Block{Table{std::move(f->aligns), std::move(f->rows)}});
      break;
    case Tag::TableHead:
    case Tag::TableRow:
      if (!stack_.empty() && stack_.back().kind == Frame::Kind::Table) {
        Frame& f = stack_.back();
        // The head goes into rows like the others, so the first row of a table is its head.
        f.rows.push_back(std::move(f.row));
        f.row.clear();
      }
      break;
    case Tag::TableCell: {
      // A cell without open text still adds an empty one, or the cells after it would move one
      // column to the left.
      Inline cell = open_ ? std::move(*open_) : Inline{};
      open_.reset();
      if (!stack_.empty() && stack_.back().kind == Frame::Kind::Table)
        stack_.back().row.push_back(std::move(cell));
      break;
    }
    case Tag::Emphasis:
    case Tag::Strong:
    case Tag::Strike: pop_style(); break;
    case Tag::Link: close_link(); break;
    case Tag::Image: {
      if (!image_) break;
      ImageCapture img = std::move(*image_);
      image_.reset();
      if (img.standalone) {
        // Only blank text was open, as standalone requires, so nothing is lost, and text after the
        // image starts afresh.
        open_.reset();
        block(Block{Image{std::move(img.src), std::move(img.alt), std::move(img.title),
                          img.lines.first, img.lines.second}});
      } else {
        pop_style();
        // Without alt text the image's address is shown in its place, or the sentence would have
        // no trace of the image. The style was popped just above, so the flag is set again for
        // this one push.
        if (img.alt.empty() && !img.src.empty()) {
          Style s = style();
          s.image = true;
          push(img.src, s);
        }
      }
      break;
    }
    case Tag::CodeBlock:
    case Tag::HtmlBlock:
    case Tag::Metadata: break;
  }
}

// Reads simple "key: value" lines, passing over blank lines and "#" comments. One line that does
// not fit, such as "- item" or a key with a space in it, drops all the entries, and the block then
// carries only the raw text.
void Builder::front_matter(std::string_view raw_text, Lines lines) {
  std::string raw(trim(raw_text));
  if (raw.empty()) return;
  std::vector<std::pair<std::string, std::string>> entries;
  bool ok = true;
  std::string_view rest = raw;
  while (ok) {
    std::size_t nl = rest.find('\n');
    // When nl is npos this takes all that is left, so a last line without a newline is still read
    // before the loop ends.
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    if (!line.empty() && line.front() != '#') {
      // Only the first colon splits, so "at: 10:30" gives the value "10:30".
      std::size_t colon = line.find(':');
      std::string_view key = colon == std::string_view::npos ? "" : trim(line.substr(0, colon));
      if (key.empty() || key.find(' ') != std::string_view::npos) {
        ok = false;
        break;
      }
      // Quotes are stripped from each end separately, double ones before single ones. A key whose
      // value is then empty gives no entry, but does not spoil the others.
      std::string_view value = trim(line.substr(colon + 1));
      while (!value.empty() && value.front() == '"') value.remove_prefix(1);
      while (!value.empty() && value.back() == '"') value.remove_suffix(1);
      while (!value.empty() && value.front() == '\'') value.remove_prefix(1);
      while (!value.empty() && value.back() == '\'') value.remove_suffix(1);
      if (!value.empty()) entries.emplace_back(std::string(key), std::string(value));
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  if (!ok) entries.clear();
  block(Block{FrontMatter{std::move(entries), std::move(raw), lines.first, lines.second}});
}

// cmark hands over each inline tag by itself, so openers push a style and closers pop one. Tags
// are compared in the lower-case copy l, while attributes are read from t, which keeps the case of
// addresses and alt text.
void Builder::handle_inline_html(std::string_view html) {
  std::string t(trim(strip_comments(html)));
  if (t.empty()) return;
  std::string l = ascii_lower(t);
  auto open_style = [&](auto set) {
    Style s = style();
    set(s);
    with(s);
  };
  if (l == "<b>" || l == "<strong>") return open_style([](Style& s) { s.bold = true; });
  if (l == "<i>" || l == "<em>") return open_style([](Style& s) { s.italic = true; });
  if (l == "<s>" || l == "<del>") return open_style([](Style& s) { s.strike = true; });
  if (l == "<u>" || l == "<ins>") return open_style([](Style& s) { s.underline = true; });
  if (l == "<mark>") return open_style([](Style& s) { s.mark = true; });
  if (l == "<code>" || l == "<kbd>") return open_style([](Style& s) { s.code = true; });
  for (std::string_view close : {"</b>", "</strong>", "</i>", "</em>", "</s>", "</del>", "</u>",
                                 "</ins>", "</mark>", "</code>", "</kbd>"})
    if (l == close) return pop_style();
  if (l == "<br>" || l == "<br/>" || l == "<br />") {
    space_pending_ = false;
    push("\n", style());
    return;
  }
  if (l == "<hr>" || l == "<hr/>" || l == "<hr />") {
    space_pending_ = false;
    flush_loose();
    block(Block{Rule{}});
    return;
  }
  if (l.starts_with("<a ") && l.ends_with(">")) {
    if (auto href = extract_html_attr(t, "href")) {
      links_.emplace_back(open_ ? open_->text.size() : 0, decode_html_entities(*href));
      return;
    }
  }
  if (l == "</a>") return close_link();
  if (l.starts_with("<img ") && l.ends_with(">")) {
    if (auto src = extract_html_attr(t, "src")) {
      std::string alt = decode_html_entities(extract_html_attr(t, "alt").value_or(""));
      std::string title = decode_html_entities(extract_html_attr(t, "title").value_or(""));
      // After text the image is shown as a word with the image flag, otherwise it becomes a block.
      if (open_ && !is_blank(open_->text)) {
        Style s = style();
        s.image = true;
        push(alt.empty() ? *src : alt, s);
      } else {
        open_.reset();
        block(Block{Image{decode_html_entities(*src), std::move(alt), std::move(title), cur.first,
                          cur.second}});
      }
      return;
    }
  }
  if (l.size() > 7 && l.starts_with("<details") && l.ends_with(">") && may_nest()) {
    // Flushed before the frame is pushed, so text in front of the element stays outside it. The
    // blocks that follow collect in the frame.
    flush_loose();
    Frame f{Frame::Kind::Details};
    f.lines = cur;
    f.open = has_boolean_attr(l);
    stack_.push_back(std::move(f));
    return;
  }
  if (l == "</details>") {
    // Flushed while the frame is still on the stack, so text right before the closing tag lands
    // inside the element.
    flush_loose();
    if (auto f = pop(); f && f->kind == Frame::Kind::Details) place_details(std::move(*f));
    return;
  }
  if (l == "<summary>" || (l.starts_with("<summary ") && l.ends_with(">"))) {
    // From here push keeps only the characters, so styles within a summary are not carried over.
    summary_capture_ = true;
    summary_.clear();
    return;
  }
  if (l == "</summary>") {
    summary_capture_ = false;
    std::string s = decode_html_entities(trim(summary_));
    summary_.clear();
    if (!stack_.empty() && stack_.back().kind == Frame::Kind::Details)
      stack_.back().summary = Inline::plain(std::move(s), cur.first, cur.second);
    return;
  }
  if (is_ignorable_html_wrapper(l)) return;
  // A tag that no rule took is shown as text, in its own letter case.
  push(t, style());
}

// cmark ends such a block at a blank line, so it may hold a whole details element, only its
// beginning, or only its closing tag. The whole element is tried first, then the single tags, and
// what no rule takes is kept as an Html block. Callers flush open text first.
void Builder::html_block_rules(std::string_view collected, Lines lines) {
  std::string t(trim(strip_comments(collected)));
  if (t.empty()) return;
  std::string l = ascii_lower(t);
  if (l.size() >= 8 && l.starts_with("<details")) {
    std::size_t g = l.find('>');
    // The last closing tag is taken, so a nested element stays whole in the inside. Both offsets
    // are found in l and used in t, which works because lower-casing ASCII does not change the
    // length.
    std::size_t c = l.rfind("</details>");
    if (g != std::string::npos && c != std::string::npos && g < c) {
      // Each complete element parses its inside again; past the nesting
      // limit the element is shown as HTML source instead.
      if (depth() + 1 >= kMaxNesting) {
        block(Block{Html{std::move(t), lines.first, lines.second}});
        return;
      }
      bool open = has_boolean_attr(std::string_view(l).substr(0, g + 1));
      std::string inside = t.substr(g + 1, c - g - 1);
      std::string lower_inside = ascii_lower(inside);
      std::string summary;
      std::string body = inside;
      std::size_t so = lower_inside.find("<summary");
      if (so != std::string::npos) {
        std::size_t sg = lower_inside.find('>', so);
        std::size_t sc = sg == std::string::npos ? sg : lower_inside.find("</summary>", sg);
        if (sc != std::string::npos) {
          summary = decode_html_entities(
              trim(strip_html_tags(std::string_view(inside).substr(sg + 1, sc - sg - 1))));
          // The summary and its tags are cut out of the body, or they would show twice; 10 is the
          // length of the closing tag.
          body = inside.substr(0, so) + inside.substr(sc + 10);
        }
      }
      // cmark leaves the inside of an HTML block unparsed, so the body goes through the whole
      // parser again. A depth above 0 also keeps a leading "---" in it from being read as front
      // matter.
      Document inner = parse_at(trim(body), depth() + 1);
      if (is_blank(summary)) summary = std::string(kDefaultSummary);
      block(Block{Details{Inline::plain(std::move(summary), lines.first, lines.second),
                          std::move(inner), lines.first, lines.second, open}});
      return;
    }
    if (!may_nest()) {
      block(Block{Html{std::move(t), lines.first, lines.second}});
      return;
    }
    // There is no complete element here, so a frame stays open and takes the blocks that follow
    // until the closing tag or the end of the text.
    Frame f{Frame::Kind::Details};
    // Only the opening tag is searched for the flag, not the text after it.
    f.open = g != std::string::npos && has_boolean_attr(std::string_view(l).substr(0, g + 1));
    f.summary = Inline::plain(extract_summary_from_html_fragment(t).value_or(""), lines.first,
                              lines.second);
    f.lines = lines;
    stack_.push_back(std::move(f));
    return;
  }
  if (l == "</details>") {
    flush_loose();
    if (auto f = pop(); f && f->kind == Frame::Kind::Details) place_details(std::move(*f));
    return;
  }
  if (l.size() >= 8 && l.starts_with("<summary")) {
    // A blank line after the details tag makes the summary a block of its own; its text then goes
    // to the details frame on top.
    if (auto s = extract_summary_from_html_fragment(t)) {
      if (!stack_.empty() && stack_.back().kind == Frame::Kind::Details)
        stack_.back().summary = Inline::plain(std::move(*s), lines.first, lines.second);
      return;
    }
  }
  if (l == "<hr>" || l == "<hr/>" || l == "<hr />") {
    block(Block{Rule{}});
    return;
  }
  if (std::size_t at = l.find("<img "); at != std::string::npos) {
    std::size_t gt = l.find('>', at);
    if (gt != std::string::npos) {
      std::string tag = t.substr(at, gt + 1 - at);
      std::string rest = t.substr(0, at) + t.substr(gt + 1);
      auto src = extract_html_attr(tag, "src");
      // The image is taken only when nothing but tags surrounds it, such as a centring paragraph.
      // With text beside it this rule is passed over, so that the text is not lost.
      if (src && trim(strip_html_tags(rest)).empty()) {
        block(Block{Image{decode_html_entities(*src),
                          decode_html_entities(extract_html_attr(tag, "alt").value_or("")),
                          decode_html_entities(extract_html_attr(tag, "title").value_or("")),
                          lines.first, lines.second}});
        return;
      }
    }
  }
  if (is_ignorable_html_wrapper(l)) return;
  block(Block{Html{std::move(t), lines.first, lines.second}});
}

Document Builder::finish() {
  flush_loose();
  // Details elements still open are closed from the inside out: the inner frame is popped first,
  // so its block lands in the outer one before that is placed.
  while (auto f = pop()) {
    if (f->kind == Frame::Kind::Details) place_details(std::move(*f));
  }
  return std::move(blocks_);
}

// ---- The parser ----

struct ParserDeleter {
  // cmark's objects must go back through its own free functions; with these deleters unique_ptr
  // does so on each way out of walk and parse_at.
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
struct NodeDeleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};
struct IterDeleter {
  void operator()(cmark_iter* i) const { cmark_iter_free(i); }
};

std::optional<Tag> container_tag(cmark_node* node) {
  switch (cmark_node_get_type(node)) {
    case CMARK_NODE_PARAGRAPH: return Tag::Paragraph;
    case CMARK_NODE_HEADING: return Tag::Heading;
    case CMARK_NODE_BLOCK_QUOTE: return Tag::Quote;
    case CMARK_NODE_LIST: return Tag::List;
    case CMARK_NODE_ITEM: return Tag::Item;
    case CMARK_NODE_EMPH: return Tag::Emphasis;
    case CMARK_NODE_STRONG: return Tag::Strong;
    case CMARK_NODE_LINK: return Tag::Link;
    case CMARK_NODE_IMAGE: return Tag::Image;
    default: break;
  }
  // Extension nodes get their type numbers when the extensions are registered, so they are told
  // apart by name instead of by a case label.
  const char* type = cmark_node_get_type_string(node);
  if (!type) return std::nullopt;
  std::string_view s = type;
  if (s == "table") return Tag::Table;
  if (s == "table_header") return Tag::TableHead;
  if (s == "table_row") return Tag::TableRow;
  if (s == "table_cell") return Tag::TableCell;
  if (s == "strikethrough") return Tag::Strike;
  if (s == "tasklist") return Tag::Item;
  return std::nullopt;
}

// "---" on the first line, a non-blank line after it, and a closing "---"
// or "..." line: the front matter's text and the line that closes it.
struct FrontMatterSpan {
  std::string_view raw;
  std::size_t end = 0;  // one past the closing line
  std::uint32_t last_line = 0;
};

std::optional<FrontMatterSpan> find_front_matter(std::string_view text) {
  // Gives the line at pos without trailing blanks or carriage return, and sets next to the start
  // of the following line, or to the end of the text after the last one.
  auto line_at = [&](std::size_t pos, std::size_t& next) {
    std::size_t nl = text.find('\n', pos);
    next = nl == std::string_view::npos ? text.size() : nl + 1;
    std::string_view line =
        text.substr(pos, (nl == std::string_view::npos ? text.size() : nl) - pos);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
      line.remove_suffix(1);
    return line;
  };
  std::size_t next = 0;
  if (line_at(0, next) != "---" || next >= text.size()) return std::nullopt;
  std::size_t body = next;
  std::size_t after = 0;
  if (is_blank(line_at(body, after))) return std::nullopt;
  std::uint32_t line = 2;
  for (std::size_t pos = body; pos < text.size(); pos = next, ++line) {
    std::string_view l = line_at(pos, next);
    if (pos != body && (l == "---" || l == "...")) {
      return FrontMatterSpan{text.substr(body, pos - body), next, line};
    }
    if (next == pos) break;
  }
  return std::nullopt;
}

void walk(Builder& b, cmark_node* root) {
  std::unique_ptr<cmark_iter, IterDeleter> it(cmark_iter_new(root));
  // The lines of the enclosing blocks, innermost last. The first entry is not popped, so back() is
  // valid throughout the walk.
  std::vector<Lines> block_lines{{1, 1}};
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE) {
    cmark_node* node = cmark_iter_get_node(it.get());
    cmark_node_type type = cmark_node_get_type(node);
    if (type == CMARK_NODE_DOCUMENT) continue;
    int sl = cmark_node_get_start_line(node), el = cmark_node_get_end_line(node);
    // Extension nodes carry the block bit in their type too, so tables and their cells count as
    // blocks here.
    bool is_block = (type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK;
    // A node without a position of its own takes the lines of its enclosing block, and an end
    // before the start is raised to the start.
    Lines lines =
        sl > 0 ? Lines{std::uint32_t(sl), std::uint32_t(std::max(sl, el))} : block_lines.back();
    if (!is_block && sl > 0) {
      // Inline positions count from the paragraph's first line; keep them
      // inside the enclosing block.
      lines.first = std::clamp(lines.first, block_lines.back().first, block_lines.back().second);
      // The clamp above leaves first no greater than the block's last line, which std::clamp
      // needs, since its lower bound must not exceed the upper one.
      lines.second = std::clamp(lines.second, lines.first, block_lines.back().second);
    }
    b.cur = lines;
    if (auto tag = container_tag(node)) {
      if (ev == CMARK_EVENT_ENTER) {
        if (is_block) block_lines.push_back(lines);
        b.start(*tag, node);
        // The mark is set after start, because task_marker writes to the frame that start pushes.
        if (*tag == Tag::Item &&
            std::string_view(node_str(cmark_node_get_type_string(node))) == "tasklist")
          b.task_marker(cmark_gfm_extensions_get_tasklist_item_checked(node));
      } else {
        b.end(*tag, node);
        if (is_block && block_lines.size() > 1) block_lines.pop_back();
      }
      continue;
    }
    // cmark gives leaves no exit event. For a container without a tag the exit is passed over,
    // while its children still arrive.
    if (ev != CMARK_EVENT_ENTER) continue;
    const char* lit = cmark_node_get_literal(node);
    // Nodes without text give null, which std::string_view must not be built from.
    std::string_view literal = lit ? std::string_view(lit) : std::string_view();
    switch (type) {
      case CMARK_NODE_TEXT: b.text_event(literal); break;
      case CMARK_NODE_CODE: b.inline_code(literal); break;
      case CMARK_NODE_HTML_INLINE: b.html_event(literal); break;
      case CMARK_NODE_SOFTBREAK: b.soft_break(); break;
      case CMARK_NODE_LINEBREAK: b.hard_break(); break;
      case CMARK_NODE_THEMATIC_BREAK: b.rule(); break;
      case CMARK_NODE_HTML_BLOCK: b.html_block(literal); break;
      case CMARK_NODE_CODE_BLOCK: {
        int len = 0, off = 0;
        char ch = 0;
        bool fenced = cmark_node_get_fenced(node, &len, &off, &ch) != 0;
        std::string lang;
        // The first word of the info string is the language: "cpp title=x" gives "cpp". An
        // indented block has no info string, so its language stays empty.
        if (fenced) {
          std::string info_text = node_str(cmark_node_get_fence_info(node));
          std::string_view info = trim(info_text);
          std::size_t i = 0;
          while (i < info.size()) {
            auto st = text::decode_utf8(info, i);
            if (st.valid() && text::is_white_space(st.scalar)) break;
            i += st.length;
          }
          lang = std::string(info.substr(0, i));
        }
        std::uint32_t first = lines.first + (fenced ? 1 : 0);
        auto newlines = std::uint32_t(std::count(literal.begin(), literal.end(), '\n'));
        // A last line without a newline counts as a line too.
        if (!literal.empty() && literal.back() != '\n') ++newlines;
        Lines text_lines{first, first + (newlines > 0 ? newlines - 1 : 0)};
        b.code_block(std::move(lang), literal, text_lines);
        break;
      }
      default: break;  // footnotes and other extensions are not enabled
    }
  }
}

Document parse_at(std::string_view input, int base_depth) {
  // cmark's extension registry is shared by the whole process, so it is filled once, even when
  // several threads parse at the same time.
  static std::once_flag registered;
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
  // The copy is also what lets the front matter be blanked in place below.
  std::string text = text::valid_utf8(input);
  Builder b(base_depth);

  // Front matter is cut out here (the parser has no extension for it); its
  // lines become blank so every later line keeps its number.
  if (base_depth == 0) {
    if (auto fm = find_front_matter(text)) {
      b.cur = {1, fm->last_line};
      b.front_matter(fm->raw, b.cur);
      std::size_t end = fm->end;
      for (std::size_t i = 0; i < end; ++i)
        if (text[i] != '\n') text[i] = ' ';
    }
  }

  std::unique_ptr<cmark_parser, ParserDeleter> parser(
      cmark_parser_new(CMARK_OPT_SOURCEPOS | CMARK_OPT_UNSAFE | CMARK_OPT_VALIDATE_UTF8));
  for (const char* name : {"table", "strikethrough", "tasklist"}) {
    // An extension that is not found is passed over, and its syntax then stays ordinary text.
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser.get(), ext);
  }
  cmark_parser_feed(parser.get(), text.data(), text.size());
  std::unique_ptr<cmark_node, NodeDeleter> root(cmark_parser_finish(parser.get()));
  if (!root) return {};
  walk(b, root.get());
  return b.finish();
}

}  // namespace

Document parse(std::string_view text) { return parse_at(text, 0); }

}  // namespace tarv::markdown
