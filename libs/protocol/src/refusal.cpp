#include "tarv/protocol/refusal.hpp"

#include <array>

#include "tarv/text/utf8.h"
#include "tarv/text/white_space.h"

namespace tarv::protocol {
namespace {

struct RefusalEntry {
  Refusal::Value value;
  std::string_view code;
  RefusalKind kind;
};

// The one table of codes and categories, indexed by the value.
constexpr std::array<RefusalEntry, Refusal::count> refusal_table{{
    {Refusal::archive_launch_replaced, "archive_launch_replaced", RefusalKind::Stale},
    {Refusal::archive_session_mismatch, "archive_session_mismatch", RefusalKind::Stale},
    {Refusal::physical_execution_already_ended, "physical_execution_already_ended", RefusalKind::Stale},
    {Refusal::stale_session_launch, "stale_session_launch", RefusalKind::Stale},
    {Refusal::stale_archive_launch, "stale_archive_launch", RefusalKind::Stale},
    {Refusal::stale_recovery_launch, "stale_recovery_launch", RefusalKind::Stale},
    {Refusal::stale_launch, "stale_launch", RefusalKind::Stale},
    {Refusal::launch_exited, "launch_exited", RefusalKind::Stale},
    {Refusal::unknown_workspace, "unknown_workspace", RefusalKind::Stale},
    {Refusal::workspace_reorder_requires_exact_inventory, "workspace_reorder_requires_exact_inventory", RefusalKind::Stale},
    {Refusal::unknown_launcher, "unknown_launcher", RefusalKind::Stale},
    {Refusal::unsupported_integration_revision, "unsupported_integration_revision", RefusalKind::Stale},
    {Refusal::workspace_path_changed, "workspace_path_changed", RefusalKind::Stale},
    {Refusal::changed_file_gone, "changed_file_gone", RefusalKind::Stale},
    {Refusal::unknown_worktree, "unknown_worktree", RefusalKind::Stale},
    {Refusal::remote_pairing_not_waiting, "remote_pairing_not_waiting", RefusalKind::Stale},
    {Refusal::remote_device_unknown, "remote_device_unknown", RefusalKind::Stale},
    {Refusal::remote_image_unknown, "remote_image_unknown", RefusalKind::Stale},
    {Refusal::remote_image_out_of_order, "remote_image_out_of_order", RefusalKind::Stale},
    {Refusal::remote_file_changed, "remote_file_changed", RefusalKind::Stale},
    {Refusal::remote_file_grant_invalid, "remote_file_grant_invalid", RefusalKind::Stale},
    {Refusal::handoff_target_mismatch, "handoff_target_mismatch", RefusalKind::Stale},
    {Refusal::handoff_target_disconnected, "handoff_target_disconnected", RefusalKind::Stale},
    {Refusal::handoff_viewer_unavailable, "handoff_viewer_unavailable", RefusalKind::Stale},
    {Refusal::handoff_preview_changed, "handoff_preview_changed", RefusalKind::Stale},
    {Refusal::inactive_viewer, "inactive_viewer", RefusalKind::Stale},
    {Refusal::navigation_host_mismatch, "navigation_host_mismatch", RefusalKind::Stale},
    {Refusal::navigation_launch_mismatch, "navigation_launch_mismatch", RefusalKind::Stale},
    {Refusal::archive_stop_not_confirmed, "archive_stop_not_confirmed", RefusalKind::Unconfirmed},
    {Refusal::restart_stop_not_confirmed, "restart_stop_not_confirmed", RefusalKind::Unconfirmed},
    {Refusal::physical_execution_not_confirmed_exited, "physical_execution_not_confirmed_exited", RefusalKind::Unconfirmed},
    {Refusal::physical_exit_confirmation_required_before_archive, "physical_exit_confirmation_required_before_archive", RefusalKind::Unconfirmed},
    {Refusal::physical_launch_state_unknown, "physical_launch_state_unknown", RefusalKind::Unconfirmed},
    {Refusal::workspace_stop_not_confirmed, "workspace_stop_not_confirmed", RefusalKind::Unconfirmed},
    {Refusal::close_requires_verified_official_identity, "close_requires_verified_official_identity", RefusalKind::Unverified},
    {Refusal::official_recovery_identity_not_verified, "official_recovery_identity_not_verified", RefusalKind::Unverified},
    {Refusal::resume_identity_not_verified, "resume_identity_not_verified", RefusalKind::Unverified},
    {Refusal::invalid_title, "invalid_title", RefusalKind::Invalid},
    {Refusal::unsafe_session_title, "unsafe_session_title", RefusalKind::Invalid},
    {Refusal::invalid_stash_until, "invalid_stash_until", RefusalKind::Invalid},
    {Refusal::executable_permission_denied, "executable_permission_denied", RefusalKind::Invalid},
    {Refusal::workspace_not_directory, "workspace_not_directory", RefusalKind::Invalid},
    {Refusal::invalid_workspace_title, "invalid_workspace_title", RefusalKind::Invalid},
    {Refusal::cli_path_must_be_absolute, "cli_path_must_be_absolute", RefusalKind::Invalid},
    {Refusal::invalid_cli_path, "invalid_cli_path", RefusalKind::Invalid},
    {Refusal::absolute_executable_required, "absolute_executable_required", RefusalKind::Invalid},
    {Refusal::executable_required, "executable_required", RefusalKind::Invalid},
    {Refusal::invalid_launcher_title, "invalid_launcher_title", RefusalKind::Invalid},
    {Refusal::agent_config_invalid, "agent_config_invalid", RefusalKind::Invalid},
    {Refusal::invalid_terminal_font_size, "invalid_terminal_font_size", RefusalKind::Invalid},
    {Refusal::invalid_font_family, "invalid_font_family", RefusalKind::Invalid},
    {Refusal::invalid_terminal_theme, "invalid_terminal_theme", RefusalKind::Invalid},
    {Refusal::invalid_terminal_line_height, "invalid_terminal_line_height", RefusalKind::Invalid},
    {Refusal::invalid_terminal_font_weight, "invalid_terminal_font_weight", RefusalKind::Invalid},
    {Refusal::invalid_terminal_cell_width, "invalid_terminal_cell_width", RefusalKind::Invalid},
    {Refusal::invalid_panel_width, "invalid_panel_width", RefusalKind::Invalid},
    {Refusal::invalid_option_as_alt, "invalid_option_as_alt", RefusalKind::Invalid},
    {Refusal::invalid_editor_recipe, "invalid_editor_recipe", RefusalKind::Invalid},
    {Refusal::external_path_must_be_absolute, "external_path_must_be_absolute", RefusalKind::Invalid},
    {Refusal::not_a_directory, "not_a_directory", RefusalKind::Invalid},
    {Refusal::not_a_regular_file, "not_a_regular_file", RefusalKind::Invalid},
    {Refusal::workspace_must_be_absolute, "workspace_must_be_absolute", RefusalKind::Invalid},
    {Refusal::workspace_not_a_directory, "workspace_not_a_directory", RefusalKind::Invalid},
    {Refusal::search_query_too_long, "search_query_too_long", RefusalKind::Invalid},
    {Refusal::worktree_purpose_required, "worktree_purpose_required", RefusalKind::Invalid},
    {Refusal::remote_image_invalid, "remote_image_invalid", RefusalKind::Invalid},
    {Refusal::remote_image_not_a_picture, "remote_image_not_a_picture", RefusalKind::Invalid},
    {Refusal::remote_tunnel_port_invalid, "remote_tunnel_port_invalid", RefusalKind::Invalid},
    {Refusal::remote_push_invalid, "remote_push_invalid", RefusalKind::Invalid},
    {Refusal::handoff_material_required, "handoff_material_required", RefusalKind::Invalid},
    {Refusal::handoff_unsafe_control_character, "handoff_unsafe_control_character", RefusalKind::Invalid},
    {Refusal::invalid_params, "invalid_params", RefusalKind::Invalid},
    {Refusal::session_restart_busy, "session_restart_busy", RefusalKind::Busy},
    {Refusal::launch_not_attached, "launch_not_attached", RefusalKind::Busy},
    {Refusal::launch_not_attached_after_exact_recovery, "launch_not_attached_after_exact_recovery", RefusalKind::Busy},
    {Refusal::terminal_rebuilding, "terminal_rebuilding", RefusalKind::Busy},
    {Refusal::agent_check_busy, "agent_check_busy", RefusalKind::Busy},
    {Refusal::agent_check_timeout, "agent_check_timeout", RefusalKind::Busy},
    {Refusal::files_busy, "files_busy", RefusalKind::Busy},
    {Refusal::search_busy, "search_busy", RefusalKind::Busy},
    {Refusal::git_timed_out, "git_timed_out", RefusalKind::Busy},
    {Refusal::remote_image_busy, "remote_image_busy", RefusalKind::Busy},
    {Refusal::handoff_material_timeout, "handoff_material_timeout", RefusalKind::Busy},
    {Refusal::live_session_limit, "live_session_limit", RefusalKind::Limit},
    {Refusal::launch_spec_limit, "launch_spec_limit", RefusalKind::Limit},
    {Refusal::launcher_budget, "launcher_budget", RefusalKind::Limit},
    {Refusal::file_too_large_to_edit, "file_too_large_to_edit", RefusalKind::Limit},
    {Refusal::file_watch_budget_exceeded, "file_watch_budget_exceeded", RefusalKind::Limit},
    {Refusal::file_write_budget_exceeded, "file_write_budget_exceeded", RefusalKind::Limit},
    {Refusal::snapshot_store_full, "snapshot_store_full", RefusalKind::Limit},
    {Refusal::snapshot_project_too_large, "snapshot_project_too_large", RefusalKind::Limit},
    {Refusal::remote_image_too_large, "remote_image_too_large", RefusalKind::Limit},
    {Refusal::remote_file_too_large, "remote_file_too_large", RefusalKind::Limit},
    {Refusal::remote_tunnel_limit, "remote_tunnel_limit", RefusalKind::Limit},
    {Refusal::handoff_material_budget, "handoff_material_budget", RefusalKind::Limit},
    {Refusal::viewer_limit, "viewer_limit", RefusalKind::Limit},
    {Refusal::request_conflict, "request_conflict", RefusalKind::Conflict},
    {Refusal::file_conflict, "file_conflict", RefusalKind::Conflict},
    {Refusal::exact_resume_unsupported, "exact_resume_unsupported", RefusalKind::Unsupported},
    {Refusal::resume_picker_unsupported, "resume_picker_unsupported", RefusalKind::Unsupported},
    {Refusal::official_resume_unavailable, "official_resume_unavailable", RefusalKind::Unsupported},
    {Refusal::provider_not_integrated, "provider_not_integrated", RefusalKind::Unsupported},
    {Refusal::agent_config_unsupported, "agent_config_unsupported", RefusalKind::Unsupported},
    {Refusal::notification_host_requires_app_bundle, "notification_host_requires_app_bundle", RefusalKind::Unsupported},
    {Refusal::not_a_git_repository, "not_a_git_repository", RefusalKind::Unsupported},
    {Refusal::repository_has_no_commits, "repository_has_no_commits", RefusalKind::Unsupported},
    {Refusal::handoff_bracketed_paste_unavailable, "handoff_bracketed_paste_unavailable", RefusalKind::Unsupported},
    {Refusal::method_not_found, "method_not_found", RefusalKind::Unsupported},
    {Refusal::unknown_session, "unknown_session", RefusalKind::Unavailable},
    {Refusal::unknown_launch, "unknown_launch", RefusalKind::Unavailable},
    {Refusal::holder_start_failed, "holder_start_failed", RefusalKind::Unavailable},
    {Refusal::unknown_request, "unknown_request", RefusalKind::Unavailable},
    {Refusal::workspace_unavailable, "workspace_unavailable", RefusalKind::Unavailable},
    {Refusal::launcher_unavailable, "launcher_unavailable", RefusalKind::Unavailable},
    {Refusal::unknown_provider, "unknown_provider", RefusalKind::Unavailable},
    {Refusal::agent_config_unreadable, "agent_config_unreadable", RefusalKind::Unavailable},
    {Refusal::agent_home_unavailable, "agent_home_unavailable", RefusalKind::Unavailable},
    {Refusal::unconfigured_editor, "unconfigured_editor", RefusalKind::Unavailable},
    {Refusal::unable_to_open_external_editor, "unable_to_open_external_editor", RefusalKind::Unavailable},
    {Refusal::file_observation_unavailable, "file_observation_unavailable", RefusalKind::Unavailable},
    {Refusal::remote_file_not_found, "remote_file_not_found", RefusalKind::Unavailable},
    {Refusal::remote_tunnel_connect_failed, "remote_tunnel_connect_failed", RefusalKind::Unavailable},
    {Refusal::remote_push_not_registered, "remote_push_not_registered", RefusalKind::Unavailable},
    {Refusal::handoff_target_unavailable, "handoff_target_unavailable", RefusalKind::Unavailable},
    {Refusal::session_not_restartable, "session_not_restartable", RefusalKind::NotAllowed},
    {Refusal::archived_session_is_not_organized, "archived_session_is_not_organized", RefusalKind::NotAllowed},
    {Refusal::existing_launch_still_live, "existing_launch_still_live", RefusalKind::NotAllowed},
    {Refusal::only_archived_nonlive_sessions_can_be_removed, "only_archived_nonlive_sessions_can_be_removed", RefusalKind::NotAllowed},
    {Refusal::workspace_is_referenced, "workspace_is_referenced", RefusalKind::NotAllowed},
    {Refusal::workspace_permission_denied, "workspace_permission_denied", RefusalKind::NotAllowed},
    {Refusal::launcher_is_referenced, "launcher_is_referenced", RefusalKind::NotAllowed},
    {Refusal::built_in_launcher_is_immutable, "built_in_launcher_is_immutable", RefusalKind::NotAllowed},
    {Refusal::cli_path_is_for_agents, "cli_path_is_for_agents", RefusalKind::NotAllowed},
    {Refusal::windows_proxy_unavailable, "windows_proxy_unavailable", RefusalKind::NotAllowed},
    {Refusal::binary_file_is_read_only, "binary_file_is_read_only", RefusalKind::NotAllowed},
    {Refusal::path_outside_workspace, "path_outside_workspace", RefusalKind::NotAllowed},
    {Refusal::git_failed, "git_failed", RefusalKind::NotAllowed},
    {Refusal::workspace_has_worktrees, "workspace_has_worktrees", RefusalKind::NotAllowed},
    {Refusal::worktree_git_failed, "worktree_git_failed", RefusalKind::NotAllowed},
    {Refusal::remote_relay_refused, "remote_relay_refused", RefusalKind::NotAllowed},
    {Refusal::remote_tunnel_disabled, "remote_tunnel_disabled", RefusalKind::NotAllowed},
    {Refusal::handoff_target_waiting, "handoff_target_waiting", RefusalKind::NotAllowed},
    {Refusal::observe_only, "observe_only", RefusalKind::NotAllowed},
    {Refusal::automatic_input_not_authorized, "automatic_input_not_authorized", RefusalKind::NotAllowed},
    {Refusal::launch_result_unknown, "launch_result_unknown", RefusalKind::Uncertain},
    {Refusal::operation_result_unknown, "operation_result_unknown", RefusalKind::Uncertain},
    {Refusal::remote_relay_unreachable, "remote_relay_unreachable", RefusalKind::Uncertain},
    {Refusal::remote_relay_closed, "remote_relay_closed", RefusalKind::Uncertain},
    {Refusal::remote_relay_silent, "remote_relay_silent", RefusalKind::Uncertain},
    {Refusal::handoff_delivery_timeout, "handoff_delivery_timeout", RefusalKind::Uncertain},
}};

constexpr bool table_follows_values() {
  for (std::size_t i = 0; i < refusal_table.size(); ++i) {
    if (refusal_table[i].value != i) return false;
  }
  return true;
}
static_assert(table_follows_values(), "refusal_table must list the values in order");

constexpr std::string_view required_suffix = "_required";

}  // namespace

std::optional<Refusal> Refusal::of(std::string_view message) {
  const auto head = text::trim_white_space(message.substr(0, message.find(':')));
  for (const auto& entry : refusal_table) {
    if (entry.code == head) return Refusal(entry.value);
  }
  if (head.size() >= required_suffix.size() && head.ends_with(required_suffix)) {
    return Refusal(invalid_params);
  }
  return std::nullopt;
}

std::string_view Refusal::code() const { return refusal_table[value_].code; }

RefusalKind Refusal::kind() const { return refusal_table[value_].kind; }

}  // namespace tarv::protocol
