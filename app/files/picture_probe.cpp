/*
 * Decides from a file's bytes whether the preview may draw it, and hands those same bytes on. The
 * size on disk is tested before anything is read; then an SVG is scanned whole for outside
 * references, while a raster picture must match its extension's signature and give its dimensions
 * from the header. Each test that fails returns at once with the text to show, so a later test can
 * rely on the earlier ones.
 */
#include "files/picture_probe.hpp"

#include <sys/stat.h>

#include <fmt/format.h>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "files/file_kinds.hpp"
#include "markdown/image_check.hpp"

namespace tarv::app::files {

namespace {

// Enough for a JPEG whose frame header follows large metadata blocks.
inline constexpr std::size_t header_bytes = 256 * 1024;

ProbeOutcome failed(std::string text) { return {false, std::nullopt, std::move(text), nullptr}; }

// The decoder is picked by the name: content of another format fails.
bool format_matches(std::string_view ext, std::string_view head) {
  const auto starts = [&](std::string_view magic) { return head.starts_with(magic); };
  if (ext == "png") return starts("\x89PNG\r\n\x1a\n");
  if (ext == "jpg" || ext == "jpeg") return starts("\xFF\xD8\xFF");
  if (ext == "gif") return starts("GIF87a") || starts("GIF89a");
  if (ext == "bmp") return starts("BM");
  if (ext == "webp") return head.size() >= 12 && starts("RIFF") && head.substr(8, 4) == "WEBP";
  // The length is spelled out because the literal starts with NUL: without it the view would be
  // empty, and every file would match.
  if (ext == "ico") return starts(std::string_view("\0\0\1\0", 4));
  return false;
}

std::string read_head(const std::string& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  std::string head(limit, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // Cuts the buffer to what was really read: a file that cannot be opened gives an empty string,
  // which then fails the format test.
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

}  // namespace

ProbeOutcome probe_picture(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return failed(fmt::format("无法读取这张图片：{}", std::strerror(errno)));
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::string ext = media::extension(path);
  if (ext == "svg") {
    if (size > max_svg_bytes)
      return failed(fmt::format("SVG 有 {}，超过 8 MB，这里不预览。", media::size_label(size)));
    auto all = read_head(path, size);
    // A picture that fetches or embeds other files is not drawn here.
    if (!markdown::svg_is_self_contained(all))
      return failed("这张 SVG 引用了外部内容，这里不预览。");
    return {true, std::nullopt, {}, std::make_shared<const std::string>(std::move(all))};
  }
  if (size > max_picture_bytes)
    return failed(fmt::format("图片有 {}，超过 64 MB，这里不预览。", media::size_label(size)));
  auto all = read_head(path, size);
  const std::string_view head = std::string_view(all).substr(0, header_bytes);
  if (!format_matches(ext, head)) return failed("无法识别这张图片的格式。");
  const auto dims = markdown::image_header_size(head);
  if (!dims) return failed("无法识别这张图片的格式。");
  if (dims->width == 0 || dims->height == 0) return failed("这张图片没有内容。");
  // Both limits are needed: 16384 × 16384 passes the side limit but has 268,435,456 pixels, far
  // over the 64,000,000 allowed.
  if (dims->width > max_picture_side || dims->height > max_picture_side ||
      std::uint64_t{dims->width} * dims->height > max_picture_pixels)
    return failed(fmt::format("图片尺寸 {} × {} 太大，这里不预览。", dims->width, dims->height));
  return {true,
          std::pair{dims->width, dims->height},
          {},
          std::make_shared<const std::string>(std::move(all))};
}

}  // namespace tarv::app::files
