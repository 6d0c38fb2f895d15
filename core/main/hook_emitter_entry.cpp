// TARVHookEmitter: the program agents run for every hook. It is the same
// emitter as `tarv-core hook-emitter`, built as a small executable of its
// own so each hook pays only for loading what the emitter uses, not for
// the service's libraries and start-up.

#include <span>
#include <string>
#include <vector>

#include "tarv/providers/hook_emitter.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::span<const std::string> own(args);
  if (!own.empty() && own.front() == "hook-emitter") own = own.subspan(1);
  // Invoked by its file name, the emitter's outcome never fails the
  // agent's hook: undeliverable hooks are recorded, not reported.
  (void)tarv::providers::hook_emitter_main(own);
  return 0;
}
