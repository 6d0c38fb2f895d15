/*
 * Judges a file by its name alone, looking its extension up in fixed lists of lowercase suffixes.
 * One lookup gives the icon and tone, the other the label for a kind of file. Both take the suffix
 * from media::extension, which, like is_raster, forwards to the markdown module, so the two places
 * share one definition. size_label is independent of names and only formats a byte count.
 */
#include "files/file_kinds.hpp"

#include "markdown/image_check.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <cmath>

namespace tarv::app::files {

namespace {

// Only the bytes A to Z change, so the multi-byte characters of a UTF-8 name pass through intact
// and the locale plays no part.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The comparison is exact, so `ext` must already be lowercase.
template <std::size_t N>
bool one_of(std::string_view ext, const std::array<std::string_view, N>& list) {
  return std::ranges::find(list, ext) != list.end();
}

// The count in each array type has to match its entries: a larger one would leave empty views at
// the end, and those would match every name without an extension.
constexpr std::array<std::string_view, 7> text_documents{"md",   "mkd",   "txt",     "rst",
                                                         "adoc", "mdown", "markdown"};
constexpr std::array<std::string_view, 30> code_files{
    "c",   "h",   "rs",  "ts",  "js",   "py",   "go",   "cc",   "kt",    "rb",
    "sh",  "tsx", "jsx", "mjs", "cjs",  "cpp",  "hpp",  "zsh",  "ps1",   "css",
    "htm", "sql", "zig", "vue", "java", "bash", "scss", "html", "swift", "svelte"};
constexpr std::array<std::string_view, 11> config_files{
    "yml", "xml", "ini", "cfg", "env", "json", "toml", "yaml", "conf", "lock", "plist"};
constexpr std::array<std::string_view, 9> image_files{"png", "jpg",  "gif",  "svg", "ico",
                                                      "bmp", "jpeg", "webp", "heic"};

}  // namespace

FileVisual file_visual(std::string_view name, bool is_dir, bool expanded, bool hidden) {
  using icons::Icon;
  if (is_dir) {
    const Icon icon = expanded ? Icon::FolderOpen : Icon::Folder;
    if (hidden) return {icon, Tone::Muted};
    return {icon, expanded ? Tone::Primary : Tone::Secondary};
  }
  // This comes before any extension lookup, so a hidden "a.json" gets the plain faint icon, while
  // a hidden folder above keeps its folder icon and is only muted.
  if (hidden) return {Icon::File, Tone::Faint};
  const std::string lower = ascii_lower(name);
  const std::string ext = media::extension(lower);
  if (one_of(ext, text_documents)) return {Icon::FileText, Tone::Accent};
  if (one_of(ext, code_files)) return {Icon::FileCode, Tone::Secondary};
  if (one_of(ext, config_files)) return {Icon::FileConfig, Tone::Muted};
  if (one_of(ext, image_files)) return {Icon::Photo, Tone::Success};
  // Only a bare name gets here: "README" matches once lowercased, whereas "README.md" has already
  // returned as a text document with the accent tone.
  if (lower == "readme" || lower == "license" || lower == "changelog")
    return {Icon::FileText, Tone::Secondary};
  return {Icon::File, Tone::Muted};
}

std::uint32_t tone_colour(Tone tone, const theme::Palette& p) {
  switch (tone) {
    case Tone::Primary: return p.text_primary;
    case Tone::Secondary: return p.text_secondary;
    case Tone::Muted: return p.text_muted;
    case Tone::Faint: return p.text_faint;
    case Tone::Accent: return p.accent;
    case Tone::Success: return p.success;
  }
  // Reached only by a value outside the enumeration, since each named tone returns above.
  return p.text_muted;
}

std::string_view kind_label(std::string_view path) {
  const std::string ext = media::extension(path);
  constexpr std::array<std::string_view, 1> pdf{"pdf"};
  constexpr std::array<std::string_view, 6> video{"mp4", "mov", "m4v", "mkv", "avi", "webm"};
  constexpr std::array<std::string_view, 7> audio{"mp3", "wav",  "m4a", "aac",
                                                  "ogg", "flac", "aiff"};
  constexpr std::array<std::string_view, 9> archive{"gz",  "xz",  "7z",  "zip", "tar",
                                                    "tgz", "bz2", "rar", "dmg"};
  constexpr std::array<std::string_view, 9> office{"doc",  "xls",  "ppt",   "key",    "docx",
                                                   "xlsx", "pptx", "pages", "numbers"};
  constexpr std::array<std::string_view, 4> font{"ttf", "otf", "woff", "woff2"};
  constexpr std::array<std::string_view, 2> database{"db", "sqlite"};
  if (one_of(ext, pdf)) return "PDF 文档";
  if (one_of(ext, video)) return "视频";
  if (one_of(ext, audio)) return "音频";
  if (one_of(ext, archive)) return "压缩包或磁盘映像";
  if (one_of(ext, office)) return "办公文档";
  if (one_of(ext, font)) return "字体";
  if (one_of(ext, database)) return "数据库";
  // svg is named apart because it is a vector format, which the raster test does not cover.
  if (media::is_raster(path) || ext == "svg") return "图片";
  return "二进制文件";
}

bool match_is_hidden(std::string_view name) {
  return name.starts_with('.') || name == "Desktop.ini" || name == "Thumbs.db";
}

}  // namespace tarv::app::files

namespace tarv::app::files::media {

std::string extension(std::string_view path) { return markdown::media_extension(path); }

bool is_raster(std::string_view path) { return markdown::is_raster(path); }

std::string size_label(std::uint64_t n) {
  if (n < 1000) return fmt::format("{} B", n);
  // Kilobytes are rounded to whole numbers, halves upwards: 1'499 gives "1 KB" and 1'500 gives "2
  // KB". The larger units keep one decimal.
  if (n < 1'000'000)
    return fmt::format("{} KB",
                       static_cast<std::uint64_t>(std::llround(static_cast<double>(n) / 1000.0)));
  if (n < 1'000'000'000) return fmt::format("{:.1f} MB", static_cast<double>(n) / 1e6);
  return fmt::format("{:.1f} GB", static_cast<double>(n) / 1e9);
}

}  // namespace tarv::app::files::media
