#pragma once
// The one notice of a window after the updater installed this version:
// "已更新到 {}，可在「设置 › 更新」查看本次更新内容。". The window decides once,
// on the first frame that is synced with no notice showing, so the notice
// never covers another one and never comes twice.

#include <optional>
#include <string>

#include "tarv/update/updater.hpp"

namespace tarv::updates {

class InstalledNotice {
 public:
  // The text to show now, if any. `updater` is the process's updater, or
  // none when it was not started.
  std::optional<std::string> take(bool synced, bool notice_empty, const Updater* updater);
  bool decided() const { return decided_; }

 private:
  bool decided_ = false;
};

}  // namespace tarv::updates
