#pragma once
// The window's side of the agent readiness record: the installed agents it
// last reported, whose change may mean other launchers; the first check
// once connected; and a fresh check when the window comes back while the
// record may be out of date.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/readiness.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::readiness {

class ReadinessWatch {
 public:
  // A record's installed agents: whether they differ from the ones it
  // reported before (the first record only sets them).
  bool agents_changed(std::vector<std::string> names);

  // Observes the record while the window lives; `changed` runs when its
  // installed agents change, and the window repaints on every change.
  template <class W>
  void watch(ui::Context<W>& cx, std::function<ReadinessWatch&(W&)> self,
             std::function<void(W&, ui::Context<W>&)> changed) {
    auto weak = cx.weak_entity();
    subscription_ = cx.app().template observe_global<Readiness>([weak, self, changed] {
      weak.update([&](W& w, ui::Context<W>& wcx) {
        if (const auto* record = get(wcx.app());
            record && self(w).agents_changed(agent_names(*record)))
          changed(w, wcx);
        wcx.notify();
      });
    });
  }

  // The first check of a connection, unless a record exists already.
  static void first_check(const std::shared_ptr<client::CoreClient>& client, ui::App& app);
  // The window became active with no run selected: the empty workspace's
  // readiness is checked again when the record may be out of date.
  static void refresh_on_activate(const std::shared_ptr<client::CoreClient>& client, ui::App& app);

 private:
  std::optional<std::vector<std::string>> agents_;
  std::optional<ui::Subscription> subscription_;
};

}  // namespace tarv::readiness
