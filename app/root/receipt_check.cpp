// What the receipt check (operations::ReceiptCheck) reads and changes of
// the window: its pipeline's last request id, its client, its task list,
// its status line and the sentences of the outcome.

#include "operations/receipt_check.hpp"
#include "operations/operation_texts.hpp"
#include "root/desktop.hpp"

namespace tarv::app {

const operations::ReceiptCheck::Host<Desktop>& Hosts::receipt_host() {
  static const operations::ReceiptCheck::Host<Desktop> host{
      .pipeline = [](Desktop& d) -> OperationPipeline& { return d.pipeline_; },
      .client = [](Desktop& d) { return d.connection_.client(); },
      .tasks = [](Desktop& d) -> tasks::Tasks& { return d.tasks_; },
      .say = [](Desktop& d, std::string text) { d.status_ = std::move(text); },
      .succeeded =
          [](Desktop& d, std::string text) {
            d.set_notice(status::NoticeTone::Success, std::move(text));
          },
      .receipt_text =
          [](const protocol::OperationReceipt& r) { return commands::receipt_message(r); },
      .error_text = [](const client::Error& e) { return commands::receipt_error_message(e); }};
  return host;
}

}  // namespace tarv::app
