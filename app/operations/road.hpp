#pragma once
// What the window lends the operation flows that run on it: the one
// pipeline, the client and whether a generation is still the one replies
// apply to, the guard's refusal (said in the status when it refuses), the
// status line with its two tones, and the window's task list. The flows
// keep a pointer to the window's static table, never a copy of the window.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "operations/pipeline.hpp"
#include "shell/tasks.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::app::operations {

template <class W>
struct Road {
  std::function<OperationPipeline&(W&)> pipeline;
  std::function<std::shared_ptr<client::CoreClient>(W&)> client;
  // Whether a reply started on `generation` still applies.
  std::function<bool(const W&, std::uint64_t generation)> current;
  // Whether an operation may start now; when not, the status says why.
  std::function<bool(W&, ui::Context<W>&)> ready;
  // The same question asked quietly (for a step the window takes itself).
  std::function<bool(const W&)> idle;
  // The plain status line, and the same line as a warning or a success.
  std::function<std::string&(W&)> status;
  std::function<void(W&, std::string)> warn;
  std::function<void(W&, std::string)> succeed;
  std::function<tasks::Tasks&(W&)> tasks;
};

}  // namespace tarv::app::operations
