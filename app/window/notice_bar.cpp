/*
 * Draws the window's notice as a floating card near the bottom: a coloured mark, the text, the
 * buttons that apply and a close button. notice_tone picks the mark's colour and notice_offers the
 * buttons, both partly from the notice's wording, so changing a message can change what the card
 * offers.
 */
#include "window/notice_bar.hpp"

#include "icons/icons.hpp"
#include "tarv/client/refusal_messages.hpp"
#include "widgets/buttons.hpp"
#include "widgets/hover_tip.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::window {

namespace {

// Progress and any value outside the enum take the accent colour after the switch.
std::uint32_t mark_colour(status::NoticeTone tone, const theme::Palette& c) {
  switch (tone) {
    case status::NoticeTone::Warning: return c.warning;
    case status::NoticeTone::Success: return c.success;
    case status::NoticeTone::Progress: break;
  }
  return c.accent;
}

// The callback is copied into the handler; an empty one leaves the button without effect.
ui::Element offer(const theme::Palette& c, icons::Icon icon, const char* label, const char* id,
                  const std::function<void()>& act) {
  return ui::labeled_button(c, icons::document(icon), label, id)
      .on_click([act](const ui::ClickEvent&, ui::Window&) {
        if (act) act();
      });
}

}  // namespace

std::string_view folder_permission_text() {
  return refusals::message(protocol::Refusal::WorkspacePermissionDenied);
}

status::NoticeTone notice_tone(const NoticeInputs& in) {
  // An explicit tone counts only for the text it was given with. Once another notice replaces that
  // text, the stored tone is ignored and the wording decides.
  if (in.explicit_tone && in.explicit_tone->first == in.text) return in.explicit_tone->second;
  return status::notice(in.text);
}

NoticeOffers notice_offers(const NoticeInputs& in) {
  NoticeOffers o;
  // The whole text must equal the refusal message; a notice that merely contains it does not
  // count.
  const bool privacy = in.text == folder_permission_text();
  // Here a part is enough: a notice with this phrase anywhere gets the restart button.
  const bool restart_hint = in.text.find("重启后台服务") != std::string::npos;
  o.folder_permission = privacy;
  // A folder refusal leads to a restart offer only if the service needs one. With the refusal text
  // and core_needs_restart false, the card shows the permissions button without this one.
  o.restart_core = restart_hint || (privacy && in.core_needs_restart);
  o.permissions = privacy || restart_hint;
  o.restart_agent = privacy && in.agent_restartable;
  o.undo = in.undo_offered;
  // Undo wins: when both are offered, only the undo button is shown.
  o.receipt = in.receipt_offered && !o.undo;
  o.reconnect = in.reconnect_offered;
  return o;
}

std::optional<ui::Element> notice_bar(const NoticeInputs& in, std::uint8_t scheme,
                                      const NoticeActions& actions) {
  // No text means no layer at all, so nothing is left over the panes to take the mouse.
  if (in.text.empty()) return std::nullopt;
  const auto& c = theme::palette(scheme);
  const auto offers = notice_offers(in);
  // The text may shrink to nothing before the buttons do, because its minimum width is 0; the mark
  // keeps its 3 px.
  auto card = ui::popover(c)
                  .id("window-notice-bar")
                  .flex_row()
                  .items_center()
                  .min_h(ui::px(34))
                  .max_w(ui::px(760))
                  .p_y(ui::px(5))
                  .pl(ui::px(12))
                  .pr(ui::px(6))
                  .gap(ui::rems(0.5f))
                  .child(ui::div()
                             .w(ui::px(3))
                             .h(ui::px(16))
                             .flex_shrink_0()
                             .flex_grow(0)
                             .rounded(9999)
                             .bg(ui::rgb(mark_colour(notice_tone(in), c))))
                  .child(ui::div()
                             .id("status-line")
                             .flex_1()
                             .min_w(ui::px(0))
                             .text_size(ui::px(12))
                             .text_color(ui::rgb(c.text_secondary))
                             .child(ui::text(in.text)));
  // Linux has no settings pane for folder access: the privacy offer's own
  // button is left out, the sentence itself says what to check.
  if (offers.permissions)
    card = std::move(card).child(offer(c, icons::Icon::Shield, "查看系统权限",
                                       "notice-system-permissions", actions.show_permissions));
  if (offers.restart_core)
    card = std::move(card).child(offer(c, icons::Icon::Restore, "重启后台服务",
                                       "notice-restart-core", actions.restart_core));
  if (offers.restart_agent)
    card = std::move(card).child(offer(c, icons::Icon::Restore, "重启当前会话",
                                       "notice-restart-agent", actions.restart_agent));
  if (offers.undo)
    card =
        std::move(card).child(offer(c, icons::Icon::Restore, "撤销", "notice-undo", actions.undo));
  if (offers.receipt)
    card = std::move(card).child(
        offer(c, icons::Icon::Receipt, "核对上次操作", "receipt", actions.check_receipt));
  // The texts of a failed connection name this button.
  if (offers.reconnect)
    card = std::move(card).child(
        offer(c, icons::Icon::Connect, "重新连接", "reconnect", actions.reconnect));
  // The close button is there whatever the offers are, so a notice without any can still be
  // dismissed.
  card = std::move(card).child(
      ui::icon_button(c, icons::document(icons::Icon::Close), "notice-dismiss", "关闭提示")
          .size(ui::px(24))
          .on_click([act = actions.dismiss](const ui::ClickEvent&, ui::Window&) {
            if (act) act();
          }));
  // Floating layers let a dragged session through to the panes beneath.
  if (!in.dragging) card = std::move(card).occlude();
  // The layer spans the window less 16 px on each side and centres the card in it. The bottom gap
  // grows from 14 to 34 px when the status bar is shown, which keeps the card above it.
  return ui::div()
      .id("notice-layer")
      .absolute()
      .left(ui::px(16))
      .right(ui::px(16))
      .bottom(ui::px(in.status_bar_shown ? 34 : 14))
      .flex_row()
      .justify_center()
      .child(std::move(card));
}

}  // namespace tarv::app::window
