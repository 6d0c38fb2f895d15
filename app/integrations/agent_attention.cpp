/*
 * Sorts integrations into those still pending and those worth checking again, and combines the
 * latter with the readiness answer to decide on an activation check.
 */
#include "integrations/agent_attention.hpp"

#include <algorithm>

namespace tarv::app::integrations {

bool pending(const api::Integration& i) {
  return i.cli_installed && i.enabled && !i.verified && !i.ready;
}

std::size_t pending_count(const api::Integrations& integrations) {
  return static_cast<std::size_t>(std::ranges::count_if(integrations, pending));
}

bool needs_check(const api::Integration& i) { return !i.cli_installed || pending(i); }

bool check_due_on_activation(const readiness::Readiness* readiness,
                             const api::Integrations& integrations) {
  // The null test must come first, as the pointer is dereferenced right after it.
  if (!readiness || readiness::wanted_on_activation(*readiness)) return true;
  return std::ranges::any_of(integrations, needs_check);
}

}  // namespace tarv::app::integrations
