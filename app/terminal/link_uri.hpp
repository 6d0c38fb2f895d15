#pragma once
// The URI side of link detection: which URLs may be opened at all, how a
// file URI becomes a local path with an optional line, when a URI's host
// is this machine, and how an OSC 8 hyperlink whose URI reached the
// terminal cut short is recognised on screen and repaired.
//
// A URI holding a multi-byte character with a 0x9C byte arrives cut at
// that byte (0x9C is C1 ST to the parser): the link keeps the bytes before
// it and the rest is printed as text in the first cells of the link (the
// head), before the link's visible label (the body).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/link_text.hpp"

namespace tarv::app::terminal::links {

// The text when it may be opened from program output: exactly "https://",
// "http://" or "mailto:" in lower case with something after it, at most
// 65536 bytes, no control character. Everything else is refused.
std::optional<std::string> safe_link(std::string_view text);

// A URL of another scheme that may be opened once the user agreed: a
// scheme (a letter, then letters, digits, "+", "-" or ".") and ":" with
// something after it, valid UTF-8, no control character, at most 65536
// bytes. "file:" is refused: local files take the path route, where
// launchers and executables are kept from the system handler.
std::optional<std::string> askable_link(std::string_view text);

// Strict percent-decoding: a bad escape, invalid UTF-8 or a control
// character after decoding refuses the text.
std::optional<std::string> percent_decode_uri(std::string_view text);

// Whether a file URI's authority names this machine: empty, "localhost",
// "127.0.0.1" or the host name (".local" on either side ignored). The
// two-argument form takes the host name as given (none: only the fixed names).
bool authority_is_local(std::string_view authority);
bool authority_is_local(std::string_view authority, std::optional<std::string_view> host);
// This machine's host name, none when it cannot be read.
std::optional<std::string> local_hostname();

struct FileUri {
  std::string path;  // 1..4096 bytes
  std::optional<std::uint32_t> line;
  friend bool operator==(const FileUri&, const FileUri&) = default;
};

// A local file URI as a path and line; remote hosts, bad escapes and
// oversized paths are refused. `host` as for authority_is_local.
std::optional<FileUri> parse_file_uri(std::string_view text);
std::optional<FileUri> parse_file_uri(std::string_view text, std::optional<std::string_view> host);
// The folder of a file URI's path.
std::optional<std::string> file_uri_parent_dir(std::string_view text);

struct Osc8Layout {
  std::string head_text;
  std::vector<Unit> body;
  bool cursor_in_head = false;
  bool split = false;
};

// Splits a link's units into the head (the cut-off rest of the URI) and
// the body (the label); none when no unit holds the pointer cell.
std::optional<Osc8Layout> partition_osc8_units(std::span<const Unit> units, std::size_t row,
                                               std::uint16_t col, bool strict);

// Blank units at the end of each row, and at both ends of the whole, dropped.
std::vector<Unit> trim_row_trailing_blank_units(std::span<const Unit> units);

// The URI as it was before it was cut, from the bytes the link kept, the
// head text and the label; none when it cannot be rebuilt.
std::optional<std::string> repair_corrupted_osc8_uri(
    std::string_view uri_bytes, std::string_view base_text, std::string_view cut_bytes,
    std::string_view head_text, std::span<const Unit> body, std::span<const Unit> trimmed_body);

}  // namespace tarv::app::terminal::links
