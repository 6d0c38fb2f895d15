#pragma once
// What the window does with its in-app notices: the stack drawn over the
// window, a click that opens the notice's run the way a system
// notification's click does, the close button that only dismisses, and the
// system's notification settings opened from the stack. The list is
// activity::Notices; the window lends it, the way it opens a run and its
// status line.

#include <cstdint>
#include <functional>
#include <string>

#include "activity/notice_stack.hpp"
#include "activity/notices.hpp"
#include "activity/notification_settings.hpp"
#include "tarv/protocol/navigation.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::activity {

struct NoticeRouting {
  template <class W>
  struct Host {
    std::function<Notices&(W&)> notices;
    // A notice's run, located as a notification's click locates it.
    std::function<void(W&, protocol::NavigationTarget, ui::Context<W>&)> open;
    // The status line, as a plain text.
    std::function<void(W&, std::string)> say;
  };

  // The host is the window's static table: the stack's actions keep a
  // pointer to it.
  template <class W>
  static ui::Element render(const Host<W>& host, W& w, std::uint8_t scheme, bool dragging,
                            ui::Context<W>& cx);
  template <class W>
  static void open(const Host<W>& host, W& w, std::uint64_t id, ui::Context<W>& cx);
};

template <class W>
void NoticeRouting::open(const Host<W>& host, W& w, std::uint64_t id, ui::Context<W>& cx) {
  auto notice = host.notices(w).take(id);
  cx.notify();
  if (!notice) return;
  host.open(w, notice->target, cx);
}

template <class W>
ui::Element NoticeRouting::render(const Host<W>& host, W& w, std::uint8_t scheme, bool dragging,
                                  ui::Context<W>& cx) {
  auto self = cx.weak_entity();
  const auto* h = &host;
  NoticeActions actions;
  actions.open = [self, h](std::uint64_t id) {
    self.update([&](W& w, ui::Context<W>& cx) { open(*h, w, id, cx); });
  };
  actions.dismiss = [self, h](std::uint64_t id) {
    self.update([&](W& w, ui::Context<W>& cx) {
      h->notices(w).take(id);
      cx.notify();
    });
  };
  actions.open_settings = [self, h] {
    auto said = open_notification_settings();
    if (!said) return;
    self.update([&](W& w, ui::Context<W>& cx) {
      h->say(w, std::move(*said));
      cx.notify();
    });
  };
  return notice_stack(host.notices(w), scheme, actions, !dragging);
}

}  // namespace tarv::app::activity
