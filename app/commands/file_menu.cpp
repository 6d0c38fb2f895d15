#include "commands/file_menu.hpp"

namespace tarv::app::commands {

std::vector<Entry> file_menu(std::string_view root, std::string_view relative, bool is_dir,
                             bool session_running) {
  std::string absolute(root);
  if (!relative.empty()) {
    if (!absolute.ends_with('/')) absolute += '/';
    absolute += relative;
  }
  std::vector<Entry> out;
  if (!is_dir) {
    out.push_back(item("打开", "icons/file.svg", OpenProjectFile{std::string(relative), {}}));
    out.emplace_back(MenuSeparator{});
  }
  if (session_running)
    out.push_back(item("发送路径到当前终端", "icons/terminal.svg", PastePath{absolute}));
  out.push_back(item("复制相对路径", "icons/copy.svg", CopyText{std::string(relative)}));
  out.push_back(item("复制绝对路径", "icons/copy.svg", CopyProjectPath{absolute}));
  out.emplace_back(MenuSeparator{});
  out.push_back(item("在文件管理器中显示", "icons/reveal.svg", RevealInFinder{absolute}));
  if (!is_dir)
    out.push_back(item("用默认程序打开", "icons/open.svg",
                       OpenExternalFile{std::string(root), std::string(relative), true}));
  return out;
}

}  // namespace tarv::app::commands
