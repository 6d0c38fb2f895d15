#pragma once
// The selected run's record asked of the service when the synced list lost
// it. It has its own slot, so a notification's lookup and this one never
// drop each other, and a newer selection or connection drops it. A failed
// lookup, or an answer about another run, never shows that other run in
// the place of the one asked for: the record is forgotten (the pane area
// then lets the run's view go) and the window says so; an archived record
// is not kept.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "navigation/selected_run.hpp"
#include "shell/background.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::navigation {

inline constexpr std::string_view record_gone_text = "原运行记录已不可用；未进入其他运行。";

class RecordLookup {
 public:
  template <class W>
  struct Host {
    std::function<RecordLookup&(W&)> self;
    std::function<selection::SelectedRun&(W&)> selection;
    std::function<bool(W&, std::uint64_t)> current;
    // A warning in the status line.
    std::function<void(W&, std::string)> warn;
  };

  // Asks for the record of the selected run `launch` on `client`'s
  // current connection. The host is the window's static table.
  template <class W>
  void ask(const Host<W>& host, std::shared_ptr<client::CoreClient> client, std::string launch,
           ui::Context<W>& cx);
  // The answer is no longer wanted.
  void reset() { task_.reset(); }

 private:
  ui::Task<> task_;
};

template <class W>
void RecordLookup::ask(const Host<W>& host, std::shared_ptr<client::CoreClient> client,
                       std::string launch, ui::Context<W>& cx) {
  const auto generation = client ? client->generation() : 0;
  auto rx = runtime::background(cx.executor(), [client, launch] {
    protocol::SessionLookup lookup;
    lookup.launch_id = launch;
    return client->template call<client::SessionGet>(lookup);
  });
  if (!rx) return;
  const auto* h = &host;
  task_ = cx.spawn(
      [rx = std::move(*rx), generation, launch, h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
        auto result = co_await rx.recv();
        if (!result) co_return;
        self.update([&](W& w, ui::Context<W>& cx) {
          auto& selection = h->selection(w);
          if (!h->current(w, generation) || selection.launch() != launch) return;
          if (!*result || (*result)->session.launch_id != launch) {
            selection.forget_record();
            h->warn(w, std::string(record_gone_text));
          } else if (!(*result)->session.details.archived) {
            selection.keep_record((*result)->session);
          }
          cx.notify();
        });
      });
}

}  // namespace tarv::app::navigation
