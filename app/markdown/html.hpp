#pragma once
// The small HTML vocabulary the preview understands: text functions over
// tags, attributes, comments and character references.

#include <optional>
#include <string>
#include <string_view>

namespace tarv::markdown {

// The text with every "<!-- ... -->" removed (an unclosed one runs to the end).
std::string strip_comments(std::string_view text);
// The text with every tag removed; "<" and ">" never survive.
std::string strip_html_tags(std::string_view text);
// Whether a lower-case tag carries the boolean attribute `open`.
bool has_boolean_attr(std::string_view lower_tag);
// The quoted value of an attribute, in the tag's own letter case.
std::optional<std::string> extract_html_attr(std::string_view tag, std::string_view name);
// Replaces &lt; &gt; &amp; &quot; &apos; &nbsp; and numeric references.
// A numeric reference to no character (zero, a surrogate, past U+10FFFF or
// too long) becomes U+FFFD rather than staying as text, so no NUL or broken
// sequence reaches the renderer.
std::string decode_html_entities(std::string_view text);
// Whether a lower-case piece of HTML is a layout wrapper that is dropped.
bool is_ignorable_html_wrapper(std::string_view lower);
// The text of the first summary element, tags stripped, trimmed, decoded.
std::optional<std::string> extract_summary_from_html_fragment(std::string_view html);

// ASCII lower case.
std::string ascii_lower(std::string_view s);

}  // namespace tarv::markdown
