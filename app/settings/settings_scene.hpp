#pragma once
// What the workspace window keeps of the settings scene: the user's
// preferences record as last applied (read from the service when a
// connection becomes ready, then replaced by every newer record the
// settings view reports), the view itself once opened, and whether the
// scene is shown in place of the panes. The window hands the record to its
// terminal views, so the user's font, size, line height, paste
// confirmation and clipboard choice reach every live terminal.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings_view.hpp"
#include "shell/background.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/protocol/settings.hpp"
#include "tarv/ui/app.hpp"
#include "tarv/ui/element.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::settings {

class SettingsScene {
 public:
  template <class W>
  using Changed = std::function<void(W&, const protocol::Settings&, ui::Context<W>&)>;
  template <class W>
  using TypeIn = std::function<void(W&, const TypeInShell&, ui::Context<W>&)>;
  template <class W>
  using Reread = std::function<void(W&, ui::Context<W>&)>;

  // The record the terminal views are given; none until the first read.
  const protocol::Settings* record() const { return record_ ? &*record_ : nullptr; }
  std::uint64_t revision() const { return revision_; }
  bool shown() const { return shown_; }
  const std::optional<ui::Entity<SettingsView>>& view() const { return view_; }

  // Takes a record when it is not older than the one applied on the same
  // connection; returns whether it was taken and differs.
  bool accept(std::uint64_t generation, const protocol::Settings& record, std::uint64_t revision);

  // Reads the record for a connection that just became ready.
  template <class W>
  void load(ui::Context<W>& cx, std::shared_ptr<client::CoreClient> client,
            std::function<SettingsScene&(W&)> scene, Changed<W> changed);

  // Shows the scene (at a section when given), creating the view the first
  // time while a client exists. Every record the view reports is followed
  // by `reread`: what the view changed (a launcher, a project) may be more
  // than the preferences, even when the record itself stayed the same.
  template <class W>
  void open(ui::Context<W>& cx, std::shared_ptr<client::CoreClient> client, std::string cwd,
            std::optional<std::uint8_t> at, std::function<SettingsScene&(W&)> scene,
            Changed<W> changed, Reread<W> reread, TypeIn<W> type_in);
  void close() { shown_ = false; }
  // A change the window made itself, in force before the service answers;
  // the service's reply then comes as a newer record through
  // `take_written`. The open view shows both.
  void apply_local(const protocol::Settings& record);
  // The service's reply to a write of the window's own: taken as `accept`
  // takes it, and handed to the view with its revision, so the window and
  // the view track one revision. Returns whether it was taken and differs.
  bool take_written(std::uint64_t generation, const protocol::Settings& record,
                    std::uint64_t revision);
  // The window became active: the view re-reads what may have changed
  // outside the window.
  void activated(const std::string& cwd);
  // The window read the service's status (also after a restart): an open
  // permissions section reads its own again.
  void service_checked();
  // The service was restarted: the rights it holds may have changed with
  // its new process, so an open scene reads its permission states again,
  // whichever section it shows.
  void service_restarted();
  // The service's phones changed (one paired, connected or revoked): an
  // open phone section reads its list again.
  void phones_changed();
  // The AI section's view scrolled to the agents that are not installed.
  void focus_uninstalled();
  // Whether the window's sidebar carries the section list this frame (the
  // view then draws no list of its own).
  void set_nav_in_sidebar(bool sidebar_drawn);
  // What the window's sidebar shows while the scene is open: its section
  // list and the way back (`back`); none while it is closed or has no view.
  std::optional<ui::Element> sidebar(const theme::Palette& p, float width,
                                     std::function<void()> back) const;
  // The consents (always) and the launcher list (when the window holds
  // one) the window keeps, handed to an existing view.
  void take_catalogue(const std::vector<protocol::IntegrationConsent>& consents,
                      const api::Launchers* launchers);

 private:
  std::optional<protocol::Settings> record_;
  std::uint64_t revision_ = 0;
  std::uint64_t generation_ = 0;
  bool shown_ = false;
  std::optional<ui::Entity<SettingsView>> view_;
  ui::Subscription events_;
  ui::Task<> load_task_;
};

template <class W>
void SettingsScene::load(ui::Context<W>& cx, std::shared_ptr<client::CoreClient> client,
                         std::function<SettingsScene&(W&)> scene, Changed<W> changed) {
  if (!client) return;
  const auto generation = client->generation();
  auto rx = runtime::background(
      cx.executor(), [client] { return client->call<client::SettingsGet>(protocol::NoParams{}); });
  if (!rx) return;
  load_task_ = cx.spawn([rx = std::move(*rx), generation, scene,
                         changed](ui::WeakEntity<W> self) mutable -> ui::Task<> {
    auto result = co_await rx.recv();
    if (!result || !*result) co_return;
    self.update([&](W& w, ui::Context<W>& wcx) {
      if (scene(w).accept(generation, (*result)->settings, (*result)->revision))
        changed(w, (*result)->settings, wcx);
    });
  });
}

template <class W>
void SettingsScene::open(ui::Context<W>& cx, std::shared_ptr<client::CoreClient> client,
                         std::string cwd, std::optional<std::uint8_t> at,
                         std::function<SettingsScene&(W&)> scene, Changed<W> changed,
                         Reread<W> reread, TypeIn<W> type_in) {
  shown_ = true;
  if (!view_ && client) {
    view_ = SettingsView::create(cx.app(), client, record_.value_or(protocol::Settings{}), cwd);
    events_ = cx.template subscribe<SettingsEvent>(
        *view_, [scene, changed, reread, type_in, client](
                    W& w, ui::Entity<SettingsView>&, const SettingsEvent& e, ui::Context<W>& wcx) {
          if (const auto* c = std::get_if<SettingsChanged>(&e.what)) {
            if (scene(w).accept(client->generation(), c->settings, c->revision))
              changed(w, c->settings, wcx);
            if (reread) reread(w, wcx);
          } else if (const auto* t = std::get_if<TypeInShell>(&e.what); t && type_in) {
            type_in(w, *t, wcx);
          }
        });
  }
  if (!view_) return;
  view_->update([&](SettingsView& v, SettingsView::Cx& vcx) {
    if (at)
      v.show_section(*at, vcx);
    else
      v.reload(vcx);
    v.set_cwd(std::move(cwd));
  });
}

}  // namespace tarv::app::settings
