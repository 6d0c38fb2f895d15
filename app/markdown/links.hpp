#pragma once
// Where the preview's links lead: Markdown files, heading anchors, and the
// confined resolution of link destinations.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "markdown/block.hpp"

namespace tarv::markdown {

// Only the first blocks are shown and searched for anchors.
inline constexpr std::size_t kMaxShownBlocks = 4000;

bool is_markdown(std::string_view path);
std::string heading_slug(std::string_view text);
// The top-level block a "#anchor" names (duplicate slugs get "-1", "-2"...).
std::optional<std::size_t> anchor_block(const Document& doc, std::string_view anchor);
std::optional<std::string> link_anchor(std::string_view dest);
std::optional<std::string> percent_decode(std::string_view s);

struct LinkTarget {
  enum class Kind : unsigned char { None, External, Local } kind = Kind::None;
  std::string value;  // the URL, or the absolute path inside the project
  friend bool operator==(const LinkTarget&, const LinkTarget&) = default;
};

// Only http, https and mailto leave the program; relative and "/" paths
// resolve inside `project` (never to it or outside it); everything else is
// not followed.
LinkTarget resolve_link(std::string_view doc_path, std::string_view project, std::string_view dest);

// What a click on a link in the preview does: scroll this document to a
// heading, hand a web or mail address to the system, open a file of the
// project (then scroll it to `anchor`), or nothing.
struct LinkAction {
  enum class Kind : unsigned char { None, ScrollTo, OpenExternal, OpenLocal } kind = Kind::None;
  std::size_t block = 0;              // ScrollTo
  std::string target;                 // OpenExternal: the URL; OpenLocal: the path
  std::optional<std::string> anchor;  // OpenLocal
  friend bool operator==(const LinkAction&, const LinkAction&) = default;
};
LinkAction route_link(const Document& doc, std::string_view doc_path, std::string_view project,
                      std::string_view dest);

}  // namespace tarv::markdown
