// The updates section: the self-updater's phase, last check, failure text,
// ready version and release notes, the check button and the automatic
// check switch. It reads the updater's state at every render and needs
// neither the service nor the action pipeline.

#include <ctime>

#include <fmt/format.h>

#include "settings/layout.hpp"
#include "settings/option_controls.hpp"
#include "settings/roles.hpp"
#include "settings/settings_view.hpp"
#include "tarv/version.hpp"
#include "updates/desktop_updates.hpp"

namespace tarv::app::settings {

namespace {

// Gives the hour and minute in the machine's time zone, zero-padded on a 24-hour clock, so five
// past nine in the morning is "09:05". There is no date, so a check from an earlier day looks like
// one from today.
std::string local_clock(updates::Time at) {
  const std::time_t t = updates::Clock::to_time_t(at);
  std::tm local{};
  // localtime_r fills the caller's own buffer, where localtime would return one shared by the
  // whole process.
  localtime_r(&t, &local);
  return fmt::format("{:02}:{:02}", local.tm_hour, local.tm_min);
}

// Builds a heading with one bulleted line per note; with no notes the heading stands alone. Used
// for both the waiting version and the one already installed.
ui::Element notes_list(const theme::Palette& p, std::string title,
                       const std::vector<std::string>& notes) {
  auto list = ui::div().flex_col().gap(ui::px(4)).child(
      ui::div().text_size(ui::px(13)).font_weight(600).child(ui::text(std::move(title))));
  for (const auto& n : notes)
    list = std::move(list).child(ui::div()
                                     .text_size(ui::px(12.5f))
                                     .text_color(ui::rgb(p.text_secondary))
                                     .child(ui::text("· " + n)));
  return list;
}

}  // namespace

std::string update_status(const updates::Phase& phase, bool automatic,
                          std::optional<updates::Time> checked_at) {
  // The lambda is compiled once for each phase type, and if constexpr drops the other branches,
  // which read members that this type lacks. The explicit std::string return type lets branches
  // return either literals or formatted strings.
  return std::visit(
      [&](const auto& ph) -> std::string {
        using P = std::decay_t<decltype(ph)>;
        if constexpr (std::is_same_v<P, updates::Unavailable>) {
          return ph.reason;
        } else if constexpr (std::is_same_v<P, updates::Idle>) {
          return automatic ? "将自动检查更新。" : "自动检查已关闭，可随时点击「立即检查」。";
        } else if constexpr (std::is_same_v<P, updates::Checking>) {
          return "正在检查…";
        } else if constexpr (std::is_same_v<P, updates::UpToDate>) {
          return checked_at ? fmt::format("已是最新版本（{} 检查）。", local_clock(*checked_at))
                            : std::string("已是最新版本。");
        } else if constexpr (std::is_same_v<P, updates::Downloading>) {
          return fmt::format("正在下载新版本 {}…", ph.version);
        } else if constexpr (std::is_same_v<P, updates::Ready>) {
          return fmt::format("新版本 {} 已准备就绪，重启或退出时自动安装。", ph.version);
        } else {
          // Takes whatever phase is left, which has to carry a text member. A new phase type
          // without one stops the build here until it gets its own branch.
          return ph.text;
        }
      },
      phase);
}

ui::Element SettingsView::updates_body(const theme::Palette& p, Cx& cx) {
  // The global may not be set, and then all that follows works from a null updater. The shared_ptr
  // copy keeps the updater alive while state points into it.
  auto* global = cx.app().try_global<std::shared_ptr<updates::DesktopUpdates>>();
  std::shared_ptr<updates::DesktopUpdates> updater = global ? *global : nullptr;
  const updates::State* state = updater ? &updater->updater().state() : nullptr;
  // Without an updater the phase becomes Unavailable, so the ordinary rules below disable both
  // controls and show the reason, with no separate path for this case.
  const updates::Phase phase =
      state ? state->phase : updates::Phase(updates::Unavailable{"更新功能尚未就绪。"});
  const bool automatic = state && state->automatic;
  const bool unavailable = std::holds_alternative<updates::Unavailable>(phase);
  // A check can be started from Idle, UpToDate, Ready and Failed, but not while one is running or
  // a download is under way.
  const bool checkable = !unavailable && !std::holds_alternative<updates::Checking>(phase) &&
                         !std::holds_alternative<updates::Downloading>(phase);
  const auto status = update_status(phase, automatic, state ? state->checked_at : std::nullopt);
  // The click handlers are kept with the elements after this function returns. A weak pointer
  // means they do not prolong the updater's life, and a click after it is gone does nothing.
  std::weak_ptr<updates::DesktopUpdates> weak = updater;

  auto first =
      card(p)
          .child(row_with(p, "当前版本", fmt::format("TARV-vezu {}。{}", tarv::version, status),
                          control(p, "立即检查", "update-check", checkable, false,
                                  [weak] {
                                    if (auto u = weak.lock()) u->check_now();
                                  }))
                     .id("update-status"))
          .child(row_with(p, "自动检查更新",
                          "开启后会在后台自动检查并下载新版本，由你决定何时重启安装。",
                          switch_control(p, "update-auto", "自动检查更新", automatic, !unavailable,
                                         [weak, automatic] {
                                           // Sends the opposite of the value this switch was drawn
                                           // with, not of the value at click time, so the click
                                           // does what the user saw.
                                           if (auto u = weak.lock()) u->set_auto(!automatic);
                                         })));
  auto body = ui::div().flex_col().gap(ui::rems(1)).child(std::move(first));
  // ready points into the local copy of the phase, so it is valid until this function returns and
  // must not be captured by a handler.
  if (const auto* ready = std::get_if<updates::Ready>(&phase)) {
    auto restart = ui::div()
                       .id("update-restart")
                       .role(ui::Role::Button)
                       .aria_label("重启并更新")
                       .flex_row()
                       .items_center()
                       .self_start()
                       .h(ui::px(28))
                       .p_x(ui::px(10))
                       .rounded(6)
                       .bg(ui::rgba(roles(p).subtle_fill))
                       .text_size(ui::px(12))
                       .font_weight(500)
                       .cursor_pointer()
                       .on_click([](const ui::ClickEvent&, ui::Window& w) {
                         // The button does not touch the updater: it dispatches the action by
                         // name, so the string must match the registered action exactly.
                         w.dispatch_action("tarv::RestartToUpdate");
                       })
                       .child(ui::text("重启并更新"));
    body = std::move(body).child(card(p).child(
        ui::div()
            .flex_col()
            .gap(ui::rems(0.75f))
            .p(ui::rems(1))
            .child(notes_list(p, fmt::format("新版本 {}", ready->version), ready->notes))
            .child(ui::div()
                       .text_size(ui::px(12))
                       .text_color(ui::rgb(p.text_muted))
                       .child(ui::text("重启应用后将自动完成更新；正在运行的 Agent "
                                       "不会中断，重新打开后自动恢复。")))
            .child(std::move(restart))));
  }
  // These notes do not depend on the phase, so this card can stand below the one for a waiting
  // version. Its title uses the running version, not the next one.
  if (state && state->installed_notes)
    body = std::move(body).child(
        card(p).child(ui::div()
                          .p(ui::rems(1))
                          .child(notes_list(p, fmt::format("已更新到 {}", tarv::version),
                                            *state->installed_notes))));
  return body;
}

}  // namespace tarv::app::settings
