#include "commands/key_actions.hpp"

#include <array>
#include <utility>

#include "keymap/shortcuts.hpp"

namespace tarv::app::commands {

namespace {

using Row = std::pair<std::string_view, KeyEffect>;

const std::array<Row, 45>& rows() {
  static const std::array<Row, 45> table = {{
      {"tarv::OpenSettings", Direct::SettingsToggle},
      {"tarv::ShowShortcuts", ShowShortcuts{}},
      {"tarv::Hide", Direct::Frame},
      {"tarv::ShowAll", Direct::Frame},
      {"tarv::Minimize", Direct::Frame},
      {"tarv::ZoomWindow", Direct::Frame},
      {"tarv::ToggleFullScreen", ToggleFullScreen{}},
      {"tarv::Quit", Direct::Frame},
      {"tarv::RestartToUpdate", Direct::Frame},
      {"tarv::CheckForUpdates", Direct::Frame},
      {"tarv::CloseWindow", Direct::CloseFocused},
      {"tarv::QuitAll", QuitAll{}},
      {"tarv::RestartCore", RestartCore{}},
      {"tarv::NewSession", NewSession{}},
      {"tarv::AddWorkspace", AddWorkspace{}},
      {"tarv::AddFile", AddFile{}},
      {"tarv::FindFile", Direct::PaletteFileName},
      {"tarv::SearchText", Direct::PaletteFileText},
      {"tarv::QuickAccess", Direct::PaletteGeneral},
      {"tarv::VezuSession", Direct::NextSession},
      {"tarv::PreviousSession", Direct::PreviousSession},
      {"tarv::NavigateBack", Direct::NavigateBack},
      {"tarv::NavigateForward", Direct::NavigateForward},
      {"tarv::SessionMenu", Direct::SessionMenu},
      {"tarv::ToggleSidebar", ToggleSidebar{}},
      {"tarv::ToggleSidebarLayout", ToggleSidebarLayout{}},
      {"tarv::SidebarLayoutAuto", SetSidebarLayout{0}},
      {"tarv::SidebarLayoutSideBySide", SetSidebarLayout{1}},
      {"tarv::SidebarLayoutStacked", SetSidebarLayout{2}},
      {"tarv::ToggleFiles", ToggleFiles{}},
      {"tarv::ToggleChanges", ToggleChanges{}},
      {"tarv::ToggleActivity", ToggleActivity{}},
      {"tarv::ToggleWall", ToggleWall{}},
      {"tarv::SplitRight", SplitNew{false}},
      {"tarv::SplitDown", SplitNew{true}},
      {"tarv::ZoomPane", ZoomPane{}},
      {"tarv::FocusPaneLeft", FocusPane{PaneDirection::Left}},
      {"tarv::FocusPaneRight", FocusPane{PaneDirection::Right}},
      {"tarv::FocusPaneUp", FocusPane{PaneDirection::Up}},
      {"tarv::FocusPaneDown", FocusPane{PaneDirection::Down}},
      {"tarv::FontLarger", Direct::FontLarger},
      {"tarv::FontSmaller", Direct::FontSmaller},
      {"tarv::FontReset", Direct::FontReset},
      {"tarv::InsertImages", InsertImages{}},
  }};
  return table;
}

// "tarv::SelectSession{n}" for n in 1..9: the nth session, 0-based.
std::optional<std::size_t> session_jump(std::string_view action) {
  for (int n = 1; n <= 9; ++n)
    if (action == keymap::select_session_action(n)) return static_cast<std::size_t>(n - 1);
  return std::nullopt;
}

}  // namespace

std::optional<KeyEffect> key_effect(std::string_view action) {
  for (const auto& [name, effect] : rows())
    if (name == action) return effect;
  if (auto n = session_jump(action)) return SelectNth{*n};
  return std::nullopt;
}

}  // namespace tarv::app::commands
