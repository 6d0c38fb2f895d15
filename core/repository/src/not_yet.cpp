// Operations whose bodies are still being written answer "not_yet".
#include "store.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::repository {

namespace {
std::unexpected<Error> not_yet() { return fail("not_yet"); }
}  // namespace

Result<void> Repository::observe_program(std::string_view, domain::ProgramReport, std::int64_t) { return not_yet(); }
Result<void> Repository::observe_input(std::string_view, bool, bool, std::int64_t) { return not_yet(); }
Result<void> Repository::observe_interrupt(std::string_view, bool, std::int64_t) { return not_yet(); }
Result<void> Repository::observe_terminal_title(std::string_view, std::string, std::int64_t) { return not_yet(); }
Result<Session> Repository::confirm_physical_end(std::string_view, domain::PhysicalEnd) { return not_yet(); }
Result<SweepReport> Repository::sweep_report(std::int64_t) { return not_yet(); }

namespace detail {
Result<void> release_pending(Store&, domain::Session&, domain::RuntimeState&, std::optional<std::string_view>,
                             bool) {
  return not_yet();
}
}  // namespace detail

}  // namespace tarv::repository
