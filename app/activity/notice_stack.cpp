/*
 * Builds the in-app notice stack from the `Notices` list: `notice_stack` puts a header line first,
 * then one `card` per listed notice in list order. No state is kept here. Clicks leave through the
 * `NoticeActions` callbacks, which the handlers hold as copies, so they don't depend on the
 * caller's `actions` outliving the call. The `blocks_mouse` flag is applied to the container and
 * to the cards alike, so both must receive the same value.
 */
#include "activity/notice_stack.hpp"

#include <fmt/format.h>

#include "icons/icons.hpp"
#include "tarv/ui/window.hpp"
#include "widgets/buttons.hpp"
#include "widgets/hover_tip.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::activity {

// A kind that is neither of the two named here, even an empty one, gets the warning colour, so
// each card has a dot.
std::uint32_t notice_colour(std::string_view kind, std::uint8_t scheme) {
  const auto& c = theme::palette(scheme);
  if (kind == "completion") return c.success;
  if (kind == "failure") return c.danger;
  return c.warning;
}

namespace {

ui::Element card(const Notice& n, std::uint8_t scheme, const NoticeActions& actions,
                 bool blocks_mouse) {
  const auto& c = theme::palette(scheme);
  // The notice's own id, not its position, goes into the element ids, so a card keeps its identity
  // when a newer one is inserted above it.
  const auto id = static_cast<std::int64_t>(n.id);
  auto close =
      ui::icon_button(c, icons::path(icons::Icon::Close), ui::ElementId("in-app-notice-close", id),
                      "关闭提醒")
          .size(ui::px(24))
          .flex_shrink_0()
          .stop_mouse_propagation()
          .on_click([dismiss = actions.dismiss, nid = n.id](const ui::ClickEvent&, ui::Window& w) {
            // The close button lies inside the card, which has a click handler of its own;
            // stopping the event here keeps a dismissal from also asking to open the run.
            w.stop_propagation();
            if (dismiss) dismiss(nid);
          });
  auto popover = ui::popover(c);
  if (blocks_mouse) popover = std::move(popover).occlude();
  return std::move(popover)
      .id(ui::ElementId("in-app-notice", id))
      .role(ui::Role::Button)
      .aria_label(fmt::format("{}：{}", n.title, n.body))
      .w(ui::px(320))
      .pt(ui::px(8))
      .pr(ui::px(4))
      .pb(ui::px(8))
      .pl(ui::px(12))
      .flex_row()
      .gap(ui::rems(0.5f))
      .cursor_pointer()
      .on_click([open = actions.open, nid = n.id](const ui::ClickEvent&, ui::Window&) {
        // The id is captured by value because the notice may have left the list by the time of the
        // click. An unset callback makes the click do nothing.
        if (open) open(nid);
      })
      .child(ui::div()
                 .w(ui::px(8))
                 .h(ui::px(8))
                 .mt(ui::px(4))
                 .flex_shrink_0()
                 .flex_grow(0)
                 .rounded(9999)
                 .bg(ui::rgb(notice_colour(n.kind, scheme))))
      .child(ui::div()
                 .flex_1()
                 .min_w(ui::px(0))
                 .flex_col()
                 .gap(ui::px(2))
                 .child(ui::div()
                            .text_size(ui::px(13))
                            .font_weight(500)
                            .whitespace_nowrap()
                            .text_ellipsis()
                            .child(ui::text(n.title)))
                 .child(ui::div()
                            .text_size(ui::px(12))
                            .text_color(ui::rgb(c.text_secondary))
                            .line_clamp(3)
                            .overflow_hidden()
                            .child(ui::text(n.body))))
      .child(std::move(close));
}

}  // namespace

ui::Element notice_stack(const Notices& notices, std::uint8_t scheme, const NoticeActions& actions,
                         bool blocks_mouse) {
  // Returning early also leaves out the header line, which would otherwise stand alone.
  if (notices.list().empty()) return ui::div();
  const auto& c = theme::palette(scheme);
  auto hint =
      ui::div()
          .id("in-app-notice-header")
          .w(ui::px(320))
          .flex_row()
          .items_center()
          .p_x(ui::px(4))
          .gap(ui::rems(0.5f))
          .text_size(ui::px(11))
          .text_color(ui::rgb(c.text_faint))
          .child(ui::div().flex_1().child(ui::text("系统通知没有打开，提醒先显示在这里")))
          .child(
              ui::div()
                  .id("in-app-notice-settings")
                  .role(ui::Role::Button)
                  .aria_label("打开系统通知设置")
                  .flex_shrink_0()
                  .text_color(ui::rgb(c.text_secondary))
                  .cursor_pointer()
                  .hover([text = c.text_primary](ui::Style& st) { st.text.color = ui::rgb(text); })
                  .on_click([open = actions.open_settings](const ui::ClickEvent&, ui::Window&) {
                    if (open) open();
                  })
                  .child(ui::text("打开系统设置")));
  auto stack = ui::div()
                   .id("in-app-notices")
                   .absolute()
                   .top(ui::px(48))
                   .right(ui::px(12))
                   .flex_col()
                   .gap(ui::rems(0.5f));
  // The container's occlusion also takes in the header line and the gaps between cards, which the
  // cards' own does not cover.
  if (blocks_mouse) stack = std::move(stack).occlude();
  // The line about system notifications heads the cards.
  stack = std::move(stack).child(std::move(hint));
  // The list is newest first, so the newest card comes right below the header line.
  for (const auto& n : notices.list())
    stack = std::move(stack).child(card(n, scheme, actions, blocks_mouse));
  return stack;
}

}  // namespace tarv::app::activity
