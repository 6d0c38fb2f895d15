#pragma once
// The files set aside at start, the window's own and the service's, said
// in one warning on the status line. They may become known while the line
// is busy (connection progress, another notice): they wait then and are
// said at the next chance the line is free, so none goes unsaid. A notice
// of this kind still on screen when more files become known is replaced by
// one naming all of them. Each file is said once per window.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/settings_file.hpp"

namespace tarv::app {

class SetAsideNotice {
 public:
  // Files to say; those said or waiting already are skipped.
  void add(std::span<const settings_file::SetAside> items);
  // The text to put on the status line now, if any: something waits, and
  // the line (`status`) is free or still shows this notice's last text.
  std::optional<std::string> take(const std::string& status, bool line_free);

 private:
  std::vector<settings_file::SetAside> known_;    // every file added
  std::vector<settings_file::SetAside> waiting_;  // not said yet
  std::vector<settings_file::SetAside> shown_items_;
  std::string shown_;
};

}  // namespace tarv::app
