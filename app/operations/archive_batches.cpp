/*
 * Sorts the replies of a batch into done, refused or unknown, and points the pipeline's receipt
 * check at the first unknown one.
 */
#include "operations/archive_batches.hpp"

namespace tarv::app::operations {

bool archive_done(const client::Result<protocol::SessionUpdated>& r) {
  // A reply that carries no operation state counts as Succeeded.
  return r && r->operation_state.value_or(protocol::OperationState::Succeeded) ==
                  protocol::OperationState::Succeeded;
}

bool archive_unconfirmed(const client::Result<protocol::SessionUpdated>& r) {
  return r ? !archive_done(r) : !commands::is_refusal(r.error());
}

ArchiveReplies lost_archive_replies(std::size_t n) {
  ArchiveReplies out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(client::fail("后台结果通道已关闭"));
  return out;
}

void ArchiveBatches::note_receipts(OperationPipeline& pipeline, const ArchiveReplies& results,
                                   const std::vector<std::string>& request_ids) {
  pipeline.settle(false);
  // The shorter list bounds the walk, so a reply without a matching request id is passed over.
  for (std::size_t i = 0; i < results.size() && i < request_ids.size(); ++i) {
    if (!archive_unconfirmed(results[i])) continue;
    pipeline.unconfirmed_request(request_ids[i]);
    return;
  }
}

}  // namespace tarv::app::operations
