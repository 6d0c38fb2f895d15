/*
 * Turns a snapshot of the window's state into the status bar in two steps: plain functions choose
 * the words, colour role and visibility, and the builders in the unnamed namespace make elements
 * of them. status_bar asks status_bar_shown first and returns the empty strip if that says no.
 * Otherwise it appends the connection, process, attention and narrow-window segments from left to
 * right, then the two buttons. Nothing is kept between calls, so a change appears once the bar is
 * built again with new inputs.
 */
#include "window/status_bar.hpp"

#include <fmt/format.h>

#include "icons/icons.hpp"
#include "sidebar/status_vocabulary.hpp"
#include "widgets/buttons.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::window {

namespace {

using client::ConnectionState;

// Accent leaves the switch by break and shares the final return, so a value outside the
// enumerators also gets a colour. With no default case, compilers can warn when a new LinkColour
// is not handled here.
std::uint32_t link_colour(LinkColour colour, const theme::Palette& c) {
  switch (colour) {
    case LinkColour::Connected: return c.success;
    case LinkColour::NotConnected: return c.failure;
    case LinkColour::Accent: break;
  }
  return c.accent;
}

ui::Element connection(const StatusBarInputs& in, const theme::Palette& c) {
  const auto label = link_label(in);
  auto e = ui::div()
               .id("status-connection")
               .flex_row()
               .items_center()
               .gap(ui::rems(0.375f))
               .tooltip("关闭窗口后，CLI 仍由后台继续运行。")
               .child(ui::div().size(ui::px(6)).flex_shrink_0().rounded(9999).bg(
                   ui::rgb(link_colour(label.colour, c))))
               .child(ui::text(std::string(label.text)));
  // The note needs a non-empty list: before the first sync with nothing listed there is no older
  // content on screen to explain.
  if (!in.synced && in.listed) e = std::move(e).child(ui::text("· 显示上次同步内容"));
  return e;
}

// The count is given twice, in the visible text and in the spoken label, so both must change
// together. status_bar calls this for counts above zero.
ui::Element attention(unsigned needing, std::uint8_t scheme, const theme::Palette& c,
                      const std::function<void()>& open) {
  return ui::div()
      .id("status-attention")
      .role(ui::Role::Button)
      .aria_label(fmt::format("{} 个会话需要处理，打开会话动态", needing))
      .flex_row()
      .items_center()
      .flex_shrink_0()
      .h(ui::px(20))
      .p_x(ui::px(6))
      .gap(ui::rems(0.375f))
      .rounded(5)
      .cursor_pointer()
      .text_color(ui::rgb(c.warning))
      .hover([tint = theme::tint(c.warning, 0x1F)](ui::Style& s) { s.background = ui::rgba(tint); })
      .on_click([open](const ui::ClickEvent&, ui::Window&) {
        // The handler holds its own copy of the callback, since a click comes after the caller's
        // reference may have ended. An unset std::function would throw when called, hence the
        // test.
        if (open) open();
      })
      .child(status::status_dot(protocol::Tone::Attention, scheme, 0))
      .child(ui::text(fmt::format("{} 个需要处理", needing)));
}

ui::Element bar_button(const theme::Palette& c, icons::Icon icon, const char* id, const char* tip,
                       const std::function<void()>& act) {
  return ui::icon_button(c, icons::document(icon), id, tip)
      .size(ui::px(24))
      .on_click([act](const ui::ClickEvent&, ui::Window&) {
        if (act) act();
      });
}

}  // namespace

// The three conditions must all hold for the bar to go. An empty connection never equals Ready, so
// a window without a client shows the bar. needing and phase have no say: with a synced, ready
// link and no hidden panel, 3 waiting sessions still give the strip.
bool status_bar_shown(const StatusBarInputs& in) {
  return !(in.synced && in.connection == ConnectionState::Ready && in.hidden == HiddenPanel::None);
}

// The text views string literals, so a label may outlive the inputs it was made from.
LinkLabel link_label(const StatusBarInputs& in) {
  if (in.connection == ConnectionState::Connecting) return {"连接中", LinkColour::Accent};
  if (in.connection == ConnectionState::Ready)
    return in.synced ? LinkLabel{"本机", LinkColour::Connected}
                     : LinkLabel{"同步中", LinkColour::Accent};
  // Reached with no client or with a state other than Connecting and Ready. An attempt in flight
  // then reads as connecting; without one the link counts as down.
  if (in.in_flight) return {"连接中", LinkColour::Accent};
  return {"未连接", LinkColour::NotConnected};
}

std::optional<std::string> process_text(const StatusBarInputs& in) {
  if (!in.phase || *in.phase == domain::LaunchPhase::Running) return std::nullopt;
  // Tests whether a code exists, not its value, so exit code 0 is reported too. An exit without a
  // code falls through to the physical label.
  if (*in.phase == domain::LaunchPhase::Exited && in.exit_code)
    return fmt::format("进程已退出 · 代码 {}", *in.exit_code);
  return in.physical;
}

std::string_view narrow_note(HiddenPanel hidden) {
  switch (hidden) {
    case HiddenPanel::Files: return "窗口较窄，文件面板已暂时隐藏";
    case HiddenPanel::Changes: return "窗口较窄，改动面板已暂时隐藏";
    case HiddenPanel::None: break;
  }
  return {};
}

ui::Element status_bar(const StatusBarInputs& in, std::uint8_t scheme,
                       const StatusBarActions& actions) {
  if (!status_bar_shown(in))
    return ui::div().id("status-strip").h(ui::px(8)).flex_shrink_0().flex_grow(0);
  const auto& c = theme::palette(scheme);
  auto bar = ui::div()
                 .id("status-bar")
                 .flex_row()
                 .items_center()
                 .flex_shrink_0()
                 .flex_grow(0)
                 .h(ui::px(26))
                 .pl(ui::px(12))
                 .pr(ui::px(6))
                 .gap(ui::rems(0.75f))
                 .text_size(ui::px(11.5f))
                 .text_color(ui::rgb(c.text_muted))
                 .child(connection(in, c));
  if (auto process = process_text(in))
    bar = std::move(bar).child(
        ui::div()
            .id("status-process")
            .flex_row()
            .items_center()
            .flex_shrink_0()
            .gap(ui::rems(0.25f))
            .child(icons::sized(icons::Icon::Terminal, 13).text_color(ui::rgb(c.text_faint)))
            .child(ui::text(std::move(*process))));
  if (in.needing > 0)
    bar = std::move(bar).child(attention(in.needing, scheme, c, actions.open_activity));
  if (auto note = narrow_note(in.hidden); !note.empty())
    bar = std::move(bar).child(ui::div().id("status-narrow").child(ui::text(std::string(note))));
  // The empty flexible child takes up the spare width and so pushes both buttons to the right
  // edge; its zero minimum width lets it shrink away when the segments need the room.
  return std::move(bar)
      .child(ui::div().flex_1().min_w(ui::px(0)))
      .child(bar_button(c, icons::Icon::Sync, "sync", "同步会话", actions.refresh))
      .child(bar_button(c, icons::Icon::Connect, "connect", "重新连接后台", actions.reconnect));
}

}  // namespace tarv::app::window
