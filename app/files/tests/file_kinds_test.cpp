/*
 * Checks what the files panel derives from an entry's name: its icon and tone, whether a search
 * match counts as hidden, the label of its kind, its extension and its size text. The cases are
 * tables, and the name under test is printed on failure. The functions are tested apart because
 * they sort names differently: "a.heic" gets the photo icon but the binary file label, and is not
 * judged by its icon anywhere here.
 */
#include "files/file_kinds.hpp"

#include <gtest/gtest.h>

namespace tarv::app::files {
namespace {

using icons::Icon;

TEST(FileVisual, ByKindAndName) {
  struct Case {
    std::string_view name;
    bool dir, expanded, hidden;
    FileVisual want;
  };
  // The hidden flag comes from the caller, not from the name: ".gitignore" is Faint with it and
  // Muted without. An open folder keeps its open icon when hidden, but loses the Primary tone. An
  // extension beats a known whole name, so "changelog.md" is Accent where "changelog" is
  // Secondary.
  const Case cases[] = {
      {"src", true, false, false, {Icon::Folder, Tone::Secondary}},
      {"src", true, true, false, {Icon::FolderOpen, Tone::Primary}},
      {".git", true, true, true, {Icon::FolderOpen, Tone::Muted}},
      {".gitignore", false, false, true, {Icon::File, Tone::Faint}},
      {".gitignore", false, false, false, {Icon::File, Tone::Muted}},
      {"FOO.MD", false, false, false, {Icon::FileText, Tone::Accent}},
      {"foo.Rs", false, false, false, {Icon::FileCode, Tone::Secondary}},
      {"Cargo.lock", false, false, false, {Icon::FileConfig, Tone::Muted}},
      {"a.heic", false, false, false, {Icon::Photo, Tone::Success}},
      {"changelog", false, false, false, {Icon::FileText, Tone::Secondary}},
      {"changelog.md", false, false, false, {Icon::FileText, Tone::Accent}},
      {"LICENSE", false, false, false, {Icon::FileText, Tone::Secondary}},
      {"Makefile", false, false, false, {Icon::File, Tone::Muted}},
      {".env.local", false, false, false, {Icon::File, Tone::Muted}},
      {"archive.tar.gz", false, false, false, {Icon::File, Tone::Muted}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(file_visual(c.name, c.dir, c.expanded, c.hidden), c.want) << c.name;
}

TEST(MatchIsHidden, DotFilesAndFolderViewFiles) {
  // Only the name is known here, not whether it is a folder, so "node_modules" is not hidden. Case
  // counts: "thumbs.db" is not "Thumbs.db".
  const std::pair<const char*, bool> cases[] = {
      {".env", true},          {".gitignore", true}, {"Desktop.ini", true}, {"Thumbs.db", true},
      {"node_modules", false}, {"main.cpp", false},  {"a.env", false},      {"thumbs.db", false}};
  for (const auto& [name, hidden] : cases) EXPECT_EQ(match_is_hidden(name), hidden) << name;
}

TEST(KindLabel, ByExtension) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a.webp", "图片"},       {"a.svg", "图片"},
      {"a.heic", "二进制文件"}, {"a.sqlite3", "二进制文件"},
      {"a.sqlite", "数据库"},   {"x/y.docx", "办公文档"},
      {"a.PDF", "PDF 文档"},    {"a.mkv", "视频"},
      {"a.flac", "音频"},       {"a.tgz", "压缩包或磁盘映像"},
      {"a.woff2", "字体"},      {"noext", "二进制文件"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(kind_label(path), want) << path;
}

TEST(Media, ExtensionAndRaster) {
  // A leading dot starts no extension, and dots in folder names are ignored; ".env.local" still
  // yields "local" from its second dot.
  const std::tuple<std::string_view, std::string_view, bool> cases[] = {
      {"x.svg", "svg", false},   {"x.JPEG", "jpeg", true},         {"dir.d/file", "", false},
      {".gitignore", "", false}, {"a/.env.local", "local", false}, {"archive.tar.gz", "gz", false},
      {"p.webp", "webp", true},  {"p.ico", "ico", true},
  };
  for (const auto& [path, ext, raster] : cases) {
    EXPECT_EQ(media::extension(path), ext) << path;
    EXPECT_EQ(media::is_raster(path), raster) << path;
  }
}

TEST(Media, SizeLabel) {
  // Units are powers of 1000, chosen before rounding: 999,999 is under a million, so it stays in
  // KB and rounds up to "1000 KB".
  const std::pair<std::uint64_t, std::string_view> cases[] = {
      {0, "0 B"},
      {999, "999 B"},
      {1000, "1 KB"},
      {1499, "1 KB"},
      {999'999, "1000 KB"},
      {1'500'000, "1.5 MB"},
      {2'000'000'000, "2.0 GB"},
  };
  for (const auto& [n, want] : cases) EXPECT_EQ(media::size_label(n), want) << n;
}

}  // namespace
}  // namespace tarv::app::files
