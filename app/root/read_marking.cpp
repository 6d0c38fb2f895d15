// Read marking by interaction: selecting a run, typing into or clicking its
// terminal, or pressing a mark-read button tells the service that the user
// saw the run's finished turn. The window marks it at once and sends the
// turn once; a failed send forgets the mark so the next interaction tries
// again (the service's next update shows its own state meanwhile).
#include "navigation/selection.hpp"
#include "root/desktop.hpp"
#include "shell/background.hpp"
#include "sidebar/organize.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"

namespace tarv::app {

void Desktop::read_by_interaction(const std::string& launch_id, ui::Context<Desktop>& cx) {
  if (!connection_.data().synced) return;
  const protocol::Session* record =
      selection_.launch() == launch_id
          ? selected_session()
          : selection::find_launch(connection_.data().sessions, launch_id);
  if (!record) return;
  // Reading it takes back the unread mark the user set by hand.
  if (auto unmark = organize::read_params(*record);
      unmark && unmarking_.insert(record->session_id).second)
    send_organize(std::move(*unmark), std::nullopt, cx);
  auto turn = read_marks_.due(*record);
  if (!turn) return;
  // Disconnected: no mark, so the first interaction after reconnecting sends.
  if (!connection_.client() ||
      connection_.client()->connection_state() != client::ConnectionState::Ready)
    return;
  auto params = protocol::InteractionParams::at(launch_id, status::now_ms());
  params.session_id = record->session_id;
  params.turn_sequence = *turn;
  read_marks_.mark(connection_.data().sessions, launch_id, *turn);
  sync::changed(connection_.data());
  selection_.update_record(
      [&](protocol::Session& kept) { read_marks_.apply(std::span(&kept, 1)); });
  auto rx = runtime::background(cx.executor(), [client = connection_.client(), params] {
    return api::operation_request<client::SessionRead>(*client, params, api::request_id())
        .has_value();
  });
  if (!rx) {
    read_marks_.forget(launch_id, *turn);
    return;
  }
  tasks_.push_on(cx.executor(), cx.spawn([rx = std::move(*rx), launch_id, turn = *turn](
                                             ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
    auto sent = co_await rx.recv();
    if (sent && *sent) co_return;
    self.update([&](Desktop& d, ui::Context<Desktop>&) { d.read_marks_.forget(launch_id, turn); });
  }));
  cx.notify();
}

void Desktop::reapply_read_marks() {
  read_marks_.apply(connection_.data().sessions);
  sync::changed(connection_.data());
  read_marks_.apply(archived_sessions_.page().rows);
  selection_.update_record(
      [&](protocol::Session& kept) { read_marks_.apply(std::span(&kept, 1)); });
}

}  // namespace tarv::app
