// The check of the last operation's receipt. It is a read, not a mutation:
// it passes no guard, leaves the in-flight flag and the operation slot
// alone, and may run while a mutation is in flight or several times over.

#include "operations/operation_texts.hpp"
#include "root/desktop.hpp"
#include "shell/background.hpp"
#include "tarv/client/methods.hpp"

namespace tarv::app {

void Desktop::check_receipt(ui::Context<Desktop>& cx) {
  if (!pipeline_.last_request_id() || !connection_.client()) {
    status_ = "暂无可核对的操作回执；请先连接后台并同步当前记录。";
    cx.notify();
    return;
  }
  // The same caller and request id whatever connection asks: the receipt
  // outlives connections and service restarts.
  const protocol::OperationRef ref{std::string(protocol::desktop_caller_id),
                                   *pipeline_.last_request_id()};
  auto client = connection_.client();
  auto rx = runtime::background(cx.executor(),
                                [client, ref] { return client->call<client::OperationGet>(ref); });
  if (!rx) {
    receipt_answer(client::fail(rx.error()), cx);
    return;
  }
  tasks_.push_on(
      cx.executor(),
      cx.spawn([rx = std::move(*rx)](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
        auto answer = co_await rx.recv();
        if (!answer) answer = client::fail("receipt_response_channel_closed");
        self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
          d.receipt_answer(std::move(*answer), cx);
        });
      }));
}

// Applied whatever the connection generation is by now, and the last
// request id stays: the user may ask about the same operation again.
void Desktop::receipt_answer(client::Result<protocol::OperationReceipt> answer,
                             ui::Context<Desktop>& cx) {
  if (!answer) {
    pipeline_.settle(true);
    status_ = commands::receipt_error_message(answer.error());
  } else {
    const bool succeeded = answer->state == protocol::OperationState::Succeeded;
    pipeline_.settle(!succeeded);
    auto text = commands::receipt_message(*answer);
    if (succeeded) {
      set_notice(status::NoticeTone::Success, std::move(text));
    } else {
      status_ = std::move(text);
    }
  }
  cx.notify();
}

}  // namespace tarv::app
