/*
 * Decides whether a command, a direct key action or a numbered session jump must be answered with
 * a refusal sentence instead of being run. Each overload returns that sentence, or nothing when
 * the caller may go ahead, and all of them build it through one formatter so the wording stays the
 * same.
 */
#include "commands/unavailable.hpp"

#include <fmt/format.h>

#include <string_view>
#include <type_traits>

namespace tarv::app::commands {

namespace {

std::string refusal(std::string_view what) { return unavailable_text(what); }

}  // namespace

std::string unavailable_text(std::string_view what) { return fmt::format("“{}”暂不可用。", what); }

// One line per command: the name the user knows it by.
std::optional<std::string> unavailable(const Command& command) {
  return std::visit(
      [](const auto& c) -> std::optional<std::string> {
        using C = std::decay_t<decltype(c)>;
        // The type tests are resolved separately for each alternative of the variant; a type
        // matched by neither falls through to nullopt.
        if constexpr (std::is_same_v<C, ShowShortcuts>) return refusal("快捷键与使用技巧");
        if constexpr (std::is_same_v<C, ZoomFont>) return refusal("字号调整");
        return std::nullopt;
      },
      command);
}

std::optional<std::string> unavailable(Direct direct) {
  // Lists the values without a default, so a compiler with switch warnings on can point out a
  // newly added one.
  switch (direct) {
    case Direct::FontLarger:
    case Direct::FontSmaller:
    case Direct::FontReset: return refusal("字号调整");
    case Direct::SettingsToggle:
    case Direct::NextSession:
    case Direct::PreviousSession:
    case Direct::SessionMenu:
    case Direct::PaletteGeneral:
    case Direct::PaletteFileName:
    case Direct::PaletteFileText:
    case Direct::CloseFocused:
    case Direct::NavigateBack:
    case Direct::NavigateForward:
    case Direct::Frame: return std::nullopt;
  }
  return std::nullopt;
}

// The index counts from zero and the text from one: index 0 is reported as session 1.
std::optional<std::string> unavailable(const SelectNth& jump) {
  return refusal(fmt::format("跳到第 {} 个会话", jump.index + 1));
}

}  // namespace tarv::app::commands
