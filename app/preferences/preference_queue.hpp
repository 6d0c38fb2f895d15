#pragma once
// Preference changes the window makes itself, sent to the service as
// changed keys only and one write at a time: changes made while a write is
// under way wait, merged, and go as one write once its reply is in. A
// reply carries the whole record; the window applies it as it applies any
// newer record, unless the window changed the preferences again meanwhile
// (that reply is already out of date; the next one follows). A failed
// write is reported and not sent again.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell/background.hpp"
#include "shell/tasks.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/json/value.hpp"
#include "tarv/protocol/settings.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::preferences {

class PreferenceQueue {
 public:
  // Merges the members of an object into the waiting changes: a key
  // already waiting keeps its place and takes the new value, a new key
  // goes last. Anything but an object merges nothing.
  void merge(const json::Value& patch);
  // The whole waiting map when nothing is being written and something
  // waits; a write then counts as under way until `finished`.
  std::optional<json::Object> take();
  void finished() { sending_ = false; }
  bool sending() const { return sending_; }
  const json::Object& waiting() const { return waiting_; }

  // What the window does with a reply: the record and its revision, or the
  // failure's words.
  template <class W>
  using Replied = std::function<void(W&, std::uint64_t generation,
                                     const std::expected<protocol::SettingsResult, std::string>&,
                                     ui::Context<W>&)>;

  // Merges the patch and, when no write is under way and a ready client
  // exists, sends everything waiting. The reply reaches `replied` only
  // while the same connection is ready; then whatever waited meanwhile
  // goes as the next write.
  template <class W>
  void queue(const json::Value& patch, ui::Context<W>& cx,
             std::shared_ptr<client::CoreClient> client,
             std::function<PreferenceQueue&(W&)> queue_of, Replied<W> replied);

 private:
  json::Object waiting_;
  bool sending_ = false;
  // The write under way; the next one starts from inside its reply, so
  // each has its own entry rather than one slot the next would replace.
  tasks::Tasks tasks_;
};

template <class W>
void PreferenceQueue::queue(const json::Value& patch, ui::Context<W>& cx,
                            std::shared_ptr<client::CoreClient> client,
                            std::function<PreferenceQueue&(W&)> queue_of, Replied<W> replied) {
  merge(patch);
  if (sending_ || waiting_.empty() || !client ||
      client->connection_state() != client::ConnectionState::Ready)
    return;
  const auto generation = client->generation();
  auto changes = *take();
  protocol::SettingsPatch params{json::Value(std::move(changes))};
  auto rx = runtime::background(cx.executor(), [client, params = std::move(params)] {
    auto reply = client->call<client::SettingsUpdate>(params);
    return reply ? std::expected<protocol::SettingsResult, std::string>(std::move(*reply))
                 : std::unexpected(reply.error().render());
  });
  if (!rx) {
    sending_ = false;
    return;
  }
  tasks_.push_on(cx.executor(), cx.spawn([rx = std::move(*rx), generation, client, queue_of,
                                          replied](ui::WeakEntity<W> self) mutable -> ui::Task<> {
    auto reply = co_await rx.recv();
    self.update([&](W& w, ui::Context<W>& wcx) {
      auto& q = queue_of(w);
      q.finished();
      // A reply of an earlier connection says nothing about this one.
      if (client->generation() != generation ||
          client->connection_state() != client::ConnectionState::Ready)
        return;
      // Changes made since this write left are in force in the window
      // already; the reply predates them, and the next write's reply
      // brings them back with everything else.
      if (reply && (!*reply || q.waiting().empty())) replied(w, generation, *reply, wcx);
      q.queue(json::Value(json::Object()), wcx, client, queue_of, replied);
    });
  }));
}

}  // namespace tarv::app::preferences
