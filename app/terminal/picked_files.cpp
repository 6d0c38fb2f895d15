/*
 * Words the status line shown after picked files are pasted, choosing between pictures and files
 * by the extensions of the paths.
 */
#include "terminal/picked_files.hpp"

#include <algorithm>

#include "tarv/text/utf8.hpp"

namespace tarv::app::terminal {
namespace {

bool is_picture(const std::filesystem::path& path) {
  auto ext = path.extension().string();
  // Fewer than two bytes means no extension or a bare dot.
  if (ext.size() < 2 || !text::is_valid_utf8(ext)) return false;
  ext.erase(0, 1);
  std::ranges::transform(ext, ext.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  for (const char* picture : {"png", "jpg", "jpeg", "gif", "webp", "heic", "bmp"})
    if (ext == picture) return true;
  return false;
}

}  // namespace

std::string pasted_text(std::span<const std::filesystem::path> paths, std::size_t pasted) {
  // One other file switches the wording for the whole pick; an empty list counts as pictures.
  const bool pictures = std::ranges::all_of(paths, is_picture);
  return "已粘贴 " + std::to_string(pasted) + (pictures ? " 张图片路径" : " 个文件路径") +
         "，按回车发送。";
}

}  // namespace tarv::app::terminal
