#pragma once
// The check of the last operation's receipt. It is a read, not a mutation:
// it passes no guard, leaves the in-flight flag and the operation slot
// alone, and may run while a mutation is in flight or several times over.
// The same caller and request id are asked about whatever connection asks:
// the receipt outlives connections and service restarts. The answer is
// applied whatever the connection generation is by then, and the last
// request id stays: the user may ask about the same operation again.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "operations/pipeline.hpp"
#include "shell/background.hpp"
#include "shell/tasks.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/protocol/operation_receipt.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::operations {

inline constexpr std::string_view no_receipt_text =
    "暂无可核对的操作回执；请先连接后台并同步当前记录。";

struct ReceiptCheck {
  template <class W>
  struct Host {
    std::function<OperationPipeline&(W&)> pipeline;
    std::function<std::shared_ptr<client::CoreClient>(W&)> client;
    std::function<tasks::Tasks&(W&)> tasks;
    // The status line: a plain text, or a success notice.
    std::function<void(W&, std::string)> say;
    std::function<void(W&, std::string)> succeeded;
    // The sentences of a stored receipt and of a failed read.
    std::function<std::string(const protocol::OperationReceipt&)> receipt_text;
    std::function<std::string(const client::Error&)> error_text;
  };

  // The host is the window's static table: the task keeps a pointer to it.
  // The spawner starts the read's thread (tests pass one that never runs it).
  template <class W>
  static void check(const Host<W>& host, W& w, ui::Context<W>& cx);
  template <class W>
  static void check(const Host<W>& host, W& w, ui::Context<W>& cx, runtime::ThreadSpawner& spawner);

 private:
  template <class W>
  static void answered(const Host<W>& host, W& w, client::Result<protocol::OperationReceipt> answer,
                       ui::Context<W>& cx);
};

template <class W>
void ReceiptCheck::check(const Host<W>& host, W& w, ui::Context<W>& cx) {
  runtime::ThreadSpawner spawner;
  check(host, w, cx, spawner);
}

template <class W>
void ReceiptCheck::check(const Host<W>& host, W& w, ui::Context<W>& cx,
                         runtime::ThreadSpawner& spawner) {
  auto& pipeline = host.pipeline(w);
  auto client = host.client(w);
  if (!pipeline.last_request_id() || !client) {
    host.say(w, std::string(no_receipt_text));
    cx.notify();
    return;
  }
  const protocol::OperationRef ref{std::string(protocol::desktop_caller_id),
                                   *pipeline.last_request_id()};
  auto rx = runtime::background(
      cx.executor(), [client, ref] { return client->template call<client::OperationGet>(ref); },
      spawner);
  if (!rx) {
    answered(host, w, client::fail(rx.error()), cx);
    return;
  }
  const auto* h = &host;
  host.tasks(w).push_on(cx.executor(), cx.spawn([rx = std::move(*rx),
                                                 h](ui::WeakEntity<W> self) mutable -> ui::Task<> {
    auto answer = co_await rx.recv();
    // A read that ended without an answer tells nothing about the
    // operation: the outcome and the status stay as they were, and the
    // user may ask again.
    if (!answer) co_return;
    self.update([&](W& w, ui::Context<W>& cx) { answered(*h, w, std::move(*answer), cx); });
  }));
}

template <class W>
void ReceiptCheck::answered(const Host<W>& host, W& w,
                            client::Result<protocol::OperationReceipt> answer, ui::Context<W>& cx) {
  auto& pipeline = host.pipeline(w);
  if (!answer) {
    pipeline.settle(true);
    host.say(w, host.error_text(answer.error()));
  } else {
    const bool succeeded = answer->state == protocol::OperationState::Succeeded;
    pipeline.settle(!succeeded);
    auto text = host.receipt_text(*answer);
    if (succeeded)
      host.succeeded(w, std::move(text));
    else
      host.say(w, std::move(text));
  }
  cx.notify();
}

}  // namespace tarv::app::operations
