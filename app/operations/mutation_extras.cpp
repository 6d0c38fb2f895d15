#include "operations/mutation_extras.hpp"

#include "operations/recovery_plan.hpp"

namespace tarv::app::operations {

std::uint8_t run_kind(const protocol::Session& s) {
  if (!is_live(s)) return 0;
  return s.details.provider_id ? 1 : 2;
}

bool changes_catalogue(std::string_view method) {
  return method.starts_with("workspace.") || method.starts_with("launcher.");
}

}  // namespace tarv::app::operations
