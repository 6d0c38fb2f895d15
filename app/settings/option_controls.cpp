/*
 * Builds the bordered button used across the settings and supplies the option tables, element ids
 * and selection tests for groups made of such buttons. For each group the table gives the values,
 * the id function turns a value into a stable element id, and the test (for the numeric groups)
 * compares the stored value with an option; its result is what control takes as `selected`. The
 * functions keep no state beyond the constant tables.
 */
#include "settings/option_controls.hpp"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace tarv::app::settings {
namespace {

// Rounds instead of truncating, so a float product just under a whole number doesn't lose one:
// 1.35f gives 135 and 0.92f gives 92. The value must not be negative, as the result is cast to
// unsigned.
std::string hundredths(std::string_view prefix, float value) {
  return fmt::format("{}{}", prefix, static_cast<unsigned>(std::lround(value * 100.0f)));
}

}  // namespace

std::string accessible_label(std::string_view label, bool enabled) {
  return enabled ? std::string(label) : fmt::format("{}，暂不可用", label);
}

ui::Element control(const theme::Palette& p, std::string label, ui::ElementId id, bool enabled,
                    bool selected, std::function<void()> action) {
  // The order of this chain matters: the accessible label is made from `label` before the last
  // call moves the string into the text child.
  auto e = ui::div()
               .id(std::move(id))
               .role(ui::Role::Button)
               .aria_label(accessible_label(label, enabled))
               .tab_stop(enabled)
               .focus_ring(false)
               .flex_row()
               .flex_shrink_0()
               .items_center()
               .h(ui::px(28))
               .p_x(ui::px(10))
               .border(1)
               .border_color(ui::rgba(p.border))
               .rounded(6)
               .text_size(ui::px(12))
               .text_color(ui::rgb(p.text_primary))
               .focus_visible([a = ui::rgb(p.accent)](ui::Style& s) { s.border_color = a; })
               // The handler keeps the flag the control was drawn with: a
               // click on a control drawn disabled does nothing even when
               // the view became idle in between.
               .on_click([enabled, action = std::move(action)](const ui::ClickEvent&, ui::Window&) {
                 if (enabled && action) action();
               })
               .child(ui::text(std::move(label)));
  if (selected) e = std::move(e).bg(ui::rgba(p.selected_fill));
  if (enabled)
    return std::move(e).cursor_pointer().hover(
        [h = ui::rgba(p.hover_fill)](ui::Style& s) { s.background = h; });
  // A disabled control keeps its selected fill but is dimmed, and gets neither the pointer cursor
  // nor a hover style.
  return std::move(e).opacity(0.45f);
}

const std::vector<Option<std::string_view>>& theme_options() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  // The views in it point at string literals.
  static const std::vector<Option<std::string_view>> options{{"system", "跟随系统"},
                                                             {"light", "浅色（纸白）"},
                                                             {"dark", "深色（柔炭）"},
                                                             {"black", "深色（纯黑）"}};
  return options;
}

const std::vector<Option<float>>& line_height_options() {
  static const std::vector<Option<float>> options{
      {1.2f, "紧凑 1.2"}, {1.35f, "标准 1.35"}, {1.5f, "舒展 1.5"}};
  return options;
}

const std::vector<Option<std::uint16_t>>& font_weight_options() {
  static const std::vector<Option<std::uint16_t>> options{
      {300, "细 300"}, {400, "标准 400"}, {500, "中等 500"}};
  return options;
}

const std::vector<Option<float>>& cell_width_options() {
  static const std::vector<Option<float>> options{
      {0.92f, "紧凑 0.92"}, {1.0f, "标准 1.0"}, {1.08f, "宽松 1.08"}};
  return options;
}

const std::vector<Option<std::string_view>>& option_as_alt_options() {
  static const std::vector<Option<std::string_view>> options{
      {"auto", "自动"}, {"both", "两边"}, {"left", "左边"}, {"right", "右边"}, {"off", "关"}};
  return options;
}

std::string theme_id(std::string_view key) { return fmt::format("terminal-theme-{}", key); }
std::string line_height_id(float value) { return hundredths("terminal-line-height-", value); }
std::string cell_width_id(float value) { return hundredths("terminal-cell-width-", value); }
std::string font_weight_id(std::uint16_t value) {
  return fmt::format("terminal-font-weight-{}", value);
}
std::string option_as_alt_id(std::string_view key) { return fmt::format("option-as-alt-{}", key); }

// Options lie 0.15 apart, so at most one matches: 1.37 selects 1.35, while 1.40 selects none.
bool line_height_selected(float current, float option) {
  return std::fabs(current - option) < 0.03f;
}
bool cell_width_selected(float current, float option) {
  return std::fabs(current - option) < 0.025f;
}
// The limit is inclusive: 425 still selects 400, while 450 lies 50 from both neighbours and
// selects none.
bool font_weight_selected(std::uint16_t current, std::uint16_t option) {
  return std::abs(int(current) - int(option)) <= 25;
}

}  // namespace tarv::app::settings
