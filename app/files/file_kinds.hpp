#pragma once
// How a file looks and is named without being opened: its icon and colour
// in the tree and on tabs, the kind label of a file that is not previewed,
// its extension, whether it is a raster picture, and its size as text.

#include <cstdint>
#include <string>
#include <string_view>

#include "icons/icons.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::files {

// Which palette colour a file's icon is drawn in.
enum class Tone : std::uint8_t { Primary, Secondary, Muted, Faint, Accent, Success };

struct FileVisual {
  icons::Icon icon = icons::Icon::File;
  Tone tone = Tone::Muted;
  bool operator==(const FileVisual&) const = default;
};

// `name` is the last path component; `hidden` as the tree decides it.
FileVisual file_visual(std::string_view name, bool is_dir, bool expanded, bool hidden);
// Whether a search match's icon is the faint hidden one: a dot file, or a
// folder-view file another system leaves behind. Matches are files, so the
// directory-only hidden names do not apply.
bool match_is_hidden(std::string_view name);
std::uint32_t tone_colour(Tone tone, const theme::Palette& p);

// One of nine fixed labels ("PDF 文档", "图片", "二进制文件", ...).
std::string_view kind_label(std::string_view path);

}  // namespace tarv::app::files

namespace tarv::app::files::media {

// The last component's text after its last ".", ASCII-lowercased; empty
// when there is none or the only "." starts the name.
std::string extension(std::string_view path);
// png, jpg, jpeg, gif, bmp, ico, webp.
bool is_raster(std::string_view path);
// Decimal units: "999 B", "1 KB", "1.5 MB", "2.0 GB".
std::string size_label(std::uint64_t bytes);

}  // namespace tarv::app::files::media
