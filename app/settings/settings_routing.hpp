#pragma once
// What the window does with its settings scene and its preferences record:
// the scene opens in place of the panes (with the consents and launchers
// the window holds), every newer record reaches the parts that follow it,
// the zoom keys step the terminal font at once and have the service keep
// it, and the window's own preference changes go to the service one write
// at a time. The window lends the scene, the preference queue, its client,
// its folder, its status line and what follows a record.

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "preferences/font_zoom.hpp"
#include "preferences/preference_queue.hpp"
#include "settings/sections.hpp"
#include "settings/settings_scene.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/json/json.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::settings {

struct SettingsRouting {
  template <class W>
  struct Host {
    std::function<SettingsScene&(W&)> scene;
    std::function<preferences::PreferenceQueue&(W&)> queue;
    std::function<std::shared_ptr<client::CoreClient>(W&)> client;
    // The folder the window was started in.
    std::function<std::string(W&)> cwd;
    // The scene is about to show: what it covers closes, and a status the
    // user has read goes (called while the scene is still hidden).
    std::function<void(W&, bool was_shown)> opening;
    // The consents and, once read, the launchers the window holds.
    std::function<const std::vector<protocol::IntegrationConsent>&(W&)> consents;
    std::function<const api::Launchers*(W&)> launchers;
    // A newer record: every part that follows the preferences takes it.
    std::function<void(W&, const protocol::Settings&, ui::Context<W>&)> apply;
    // The view reported a record: the window reads its catalogue again
    // (a launcher saved there is offered with what the service detected).
    std::function<void(W&, ui::Context<W>&)> reread;
    // A command the scene wants typed into a new shell.
    std::function<void(W&, const TypeInShell&, ui::Context<W>&)> type_in;
    // The status line, as a plain text.
    std::function<void(W&, std::string)> say;
  };

  // The host is the window's static table: the scene's subscription and
  // the queue's replies keep a pointer to it.
  template <class W>
  static void open(const Host<W>& host, W& w, std::optional<std::uint8_t> section,
                   ui::Context<W>& cx);
  // The settings key: the scene closes when it shows, else opens.
  template <class W>
  static void toggle(const Host<W>& host, W& w, ui::Context<W>& cx) {
    if (auto& scene = host.scene(w); scene.shown()) {
      scene.close();
      cx.notify();
    } else {
      open(host, w, std::nullopt, cx);
    }
  }
  // The AI section; with `focus_uninstalled` scrolled to the agents that
  // are not installed.
  template <class W>
  static void show_integrations(const Host<W>& host, W& w, bool focus_uninstalled,
                                ui::Context<W>& cx) {
    open(host, w, section_index("integrations"), cx);
    if (focus_uninstalled) host.scene(w).focus_uninstalled();
  }
  // The saved commands and texts of `folder`, which live with the
  // launchers; the scene opens on the folder the window is in, the one
  // they were listed for.
  template <class W>
  static void manage_snippets(const Host<W>& host, W& w, const std::string& folder,
                              ui::Context<W>& cx) {
    open(host, w, section_index("launchers"), cx);
    if (const auto& view = host.scene(w).view())
      view->update([&](SettingsView& v, auto& vcx) { v.manage_snippets(folder, vcx); });
  }
  // The zoom keys: the terminal font size steps (or goes back to the
  // default) at once in every terminal, and the service keeps it.
  template <class W>
  static void zoom(const Host<W>& host, W& w, preferences::FontZoom mode, float step,
                   ui::Context<W>& cx);
  // Changed preference keys for the service, sent one write at a time.
  template <class W>
  static void queue(const Host<W>& host, W& w, const json::Value& patch, ui::Context<W>& cx);
};

inline constexpr std::string_view unconfirmed_write_prefix = "设置保存未确认，未自动重发：";

template <class W>
void SettingsRouting::open(const Host<W>& host, W& w, std::optional<std::uint8_t> section,
                           ui::Context<W>& cx) {
  auto& scene = host.scene(w);
  host.opening(w, scene.shown());
  const auto* h = &host;
  scene.template open<W>(
      cx, host.client(w), host.cwd(w), section, [h](W& w) -> SettingsScene& { return h->scene(w); },
      [h](W& w, const protocol::Settings& s, ui::Context<W>& cx) { h->apply(w, s, cx); },
      [h](W& w, ui::Context<W>& cx) {
        if (h->reread) h->reread(w, cx);
      },
      [h](W& w, const TypeInShell& t, ui::Context<W>& cx) { h->type_in(w, t, cx); });
  scene.take_catalogue(host.consents(w), host.launchers(w));
  cx.notify();
}

template <class W>
void SettingsRouting::zoom(const Host<W>& host, W& w, preferences::FontZoom mode, float step,
                           ui::Context<W>& cx) {
  auto& scene = host.scene(w);
  auto record = scene.record() ? *scene.record() : protocol::Settings{};
  auto size = preferences::zoomed_font_size(record.terminal_font_size, mode, step);
  if (!size) return;
  record.terminal_font_size = *size;
  scene.apply_local(record);
  host.apply(w, record, cx);
  json::Object patch;
  patch.set("terminal_font_size", json::Value(static_cast<double>(*size)));
  queue(host, w, json::Value(std::move(patch)), cx);
}

template <class W>
void SettingsRouting::queue(const Host<W>& host, W& w, const json::Value& patch,
                            ui::Context<W>& cx) {
  const auto* h = &host;
  host.queue(w).template queue<W>(
      patch, cx, host.client(w), [h](W& w) -> preferences::PreferenceQueue& { return h->queue(w); },
      [h](W& w, std::uint64_t generation,
          const std::expected<protocol::SettingsResult, std::string>& reply, ui::Context<W>& cx) {
        if (!reply) {
          h->say(w, fmt::format("{}{}", unconfirmed_write_prefix, reply.error()));
          cx.notify();
          return;
        }
        if (h->scene(w).take_written(generation, reply->settings, reply->revision))
          h->apply(w, reply->settings, cx);
      });
}

}  // namespace tarv::app::settings
