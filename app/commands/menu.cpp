#include "commands/menu.hpp"

namespace tarv::app::commands {

Entry item(std::string label, std::string_view icon, Command command) {
  MenuItem m{std::move(label), icon, std::move(command), false, std::nullopt};
  return m;
}

Entry danger_item(std::string label, std::string_view icon, Command command) {
  MenuItem m{std::move(label), icon, std::move(command), true, std::nullopt};
  return m;
}

std::vector<ui::ContextMenuItem> context_items(std::span<const Entry> entries,
                                               const std::function<void(Command)>& run) {
  std::vector<ui::ContextMenuItem> out;
  out.reserve(entries.size());
  for (const auto& entry : entries) {
    if (std::holds_alternative<MenuSeparator>(entry)) {
      out.push_back(ui::ContextMenuItem::separator());
    } else if (const auto* note = std::get_if<MenuNote>(&entry)) {
      out.push_back(ui::ContextMenuItem::note(note->text));
    } else {
      const auto& i = std::get<MenuItem>(entry);
      auto row = ui::ContextMenuItem::item(i.label, [run, command = i.command] { run(command); });
      row.icon = std::string(i.icon);
      row.destructive = i.danger;
      if (i.detail) row.detail = *i.detail;
      out.push_back(std::move(row));
    }
  }
  return out;
}

}  // namespace tarv::app::commands
