// Operations whose bodies are still being written answer "not_yet".
#include "store.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::repository {

namespace {
std::unexpected<Error> not_yet() { return fail("not_yet"); }
}  // namespace

Result<Prepared> Repository::prepare_launch_operation(std::string_view, const json::Value&,
                                                      const protocol::OpenParams&) {
  return not_yet();
}
Result<json::Value> Repository::finish_launch(std::string_view, std::string_view, Session, OperationState,
                                              std::optional<std::string>) {
  return not_yet();
}
Result<Prepared> Repository::prepare_stop(const protocol::StopParams&) { return not_yet(); }
Result<json::Value> Repository::finish_stop(std::string_view, std::string_view, std::string_view,
                                            std::optional<std::string>) {
  return not_yet();
}
Result<void> Repository::observe_program(std::string_view, domain::ProgramReport, std::int64_t) { return not_yet(); }
Result<void> Repository::observe_input(std::string_view, bool, bool, std::int64_t) { return not_yet(); }
Result<void> Repository::observe_interrupt(std::string_view, bool, std::int64_t) { return not_yet(); }
Result<void> Repository::observe_terminal_title(std::string_view, std::string, std::int64_t) { return not_yet(); }
Result<Session> Repository::confirm_physical_end(std::string_view, domain::PhysicalEnd) { return not_yet(); }
Result<SweepReport> Repository::sweep_report(std::int64_t) { return not_yet(); }
Result<json::Value> Repository::archive_ended_sessions(const json::Value&) { return not_yet(); }
Result<void> Repository::finish_restart_outcome(std::string_view, std::string_view, const Session&, OperationState,
                                                std::optional<std::string>) {
  return not_yet();
}
Result<json::Value> Repository::folder_sessions_page(const json::Value&) { return not_yet(); }
Result<std::optional<json::Value>> Repository::replay_business_mutation(std::string_view, const json::Value&) {
  return not_yet();
}
std::optional<Result<json::Value>> Repository::business_command(std::string_view, const json::Value&) {
  return std::nullopt;
}

namespace detail {
Result<void> release_pending(Store&, domain::Session&, domain::RuntimeState&, std::optional<std::string_view>,
                             bool) {
  return not_yet();
}
}  // namespace detail

}  // namespace tarv::repository
