#pragma once
// The window's context menus as one model: entries that each run one
// window command, separators and notes. The UI layer's popover draws the
// list and steps through it by mouse and keyboard; the window hands each
// chosen command to its one entry point.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "palette/command.hpp"
#include "tarv/ui/actions.hpp"

namespace tarv::app::commands {

struct MenuItem {
  std::string label;
  std::string_view icon;
  Command command;
  bool danger = false;
  std::optional<std::string> detail;
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};
struct MenuSeparator {
  friend bool operator==(const MenuSeparator&, const MenuSeparator&) = default;
};
struct MenuNote {
  std::string text;
  friend bool operator==(const MenuNote&, const MenuNote&) = default;
};
using Entry = std::variant<MenuItem, MenuSeparator, MenuNote>;

Entry item(std::string label, std::string_view icon, Command command);
Entry danger_item(std::string label, std::string_view icon, Command command);

// The popover's rows: each item runs a copy of its command through `run`.
std::vector<ui::ContextMenuItem> context_items(std::span<const Entry> entries,
                                               const std::function<void(Command)>& run);

}  // namespace tarv::app::commands
