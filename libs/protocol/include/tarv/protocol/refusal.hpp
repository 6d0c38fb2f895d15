#pragma once
// Refusal codes: the stable snake_case code at the head of a service error
// message ("file_conflict: external changes must be reloaded before saving"),
// turned into one closed set that clients react to per code or per category.
// Codes outside the set still reach the client as the plain message.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarv/json/error.hpp"

namespace tarv::protocol {

enum class RefusalKind : std::uint8_t {
  Stale,          // something changed or went away since the caller synchronised
  Unconfirmed,    // a stop or exit could not be confirmed; the step was not taken
  Unverified,     // an agent's official session identity is not verified
  Invalid,        // the input is malformed, out of range or not acceptable
  Busy,           // busy, reconnecting or timed out; may succeed shortly
  Limit,          // a size, count or budget limit was reached
  Conflict,       // conflicts with an earlier request or a change elsewhere
  Unsupported,    // the agent, repository, program or version cannot do it
  Unavailable,    // something needed does not exist or could not be reached
  NotAllowed,     // not allowed for this target or in its current state
  Uncertain,      // whether it happened is unknown, or the link is down
};

class Refusal {
 public:
  // The values are numbered internally; only the code text travels.
  enum Value : std::uint8_t {
      // Stale
      archive_launch_replaced,
      archive_session_mismatch,
      physical_execution_already_ended,
      stale_session_launch,
      stale_archive_launch,
      stale_recovery_launch,
      stale_launch,
      launch_exited,
      unknown_workspace,
      workspace_reorder_requires_exact_inventory,
      unknown_launcher,
      unsupported_integration_revision,
      workspace_path_changed,
      changed_file_gone,
      unknown_worktree,
      remote_pairing_not_waiting,
      remote_device_unknown,
      remote_image_unknown,
      remote_image_out_of_order,
      remote_file_changed,
      remote_file_grant_invalid,
      handoff_target_mismatch,
      handoff_target_disconnected,
      handoff_viewer_unavailable,
      handoff_preview_changed,
      inactive_viewer,
      navigation_host_mismatch,
      navigation_launch_mismatch,
      // Unconfirmed
      archive_stop_not_confirmed,
      restart_stop_not_confirmed,
      physical_execution_not_confirmed_exited,
      physical_exit_confirmation_required_before_archive,
      physical_launch_state_unknown,
      workspace_stop_not_confirmed,
      // Unverified
      close_requires_verified_official_identity,
      official_recovery_identity_not_verified,
      resume_identity_not_verified,
      // Invalid
      invalid_title,
      unsafe_session_title,
      invalid_stash_until,
      executable_permission_denied,
      workspace_not_directory,
      invalid_workspace_title,
      cli_path_must_be_absolute,
      invalid_cli_path,
      absolute_executable_required,
      executable_required,
      invalid_launcher_title,
      agent_config_invalid,
      invalid_terminal_font_size,
      invalid_font_family,
      invalid_terminal_theme,
      invalid_terminal_line_height,
      invalid_terminal_font_weight,
      invalid_terminal_cell_width,
      invalid_panel_width,
      invalid_option_as_alt,
      invalid_editor_recipe,
      external_path_must_be_absolute,
      not_a_directory,
      not_a_regular_file,
      workspace_must_be_absolute,
      workspace_not_a_directory,
      search_query_too_long,
      worktree_purpose_required,
      remote_image_invalid,
      remote_image_not_a_picture,
      remote_tunnel_port_invalid,
      remote_push_invalid,
      handoff_material_required,
      handoff_unsafe_control_character,
      invalid_params,
      // Busy
      session_restart_busy,
      launch_not_attached,
      launch_not_attached_after_exact_recovery,
      terminal_rebuilding,
      agent_check_busy,
      agent_check_timeout,
      files_busy,
      search_busy,
      git_timed_out,
      remote_image_busy,
      handoff_material_timeout,
      // Limit
      live_session_limit,
      launch_spec_limit,
      launcher_budget,
      file_too_large_to_edit,
      file_watch_budget_exceeded,
      file_write_budget_exceeded,
      snapshot_store_full,
      snapshot_project_too_large,
      remote_image_too_large,
      remote_file_too_large,
      remote_tunnel_limit,
      handoff_material_budget,
      viewer_limit,
      // Conflict
      request_conflict,
      file_conflict,
      // Unsupported
      exact_resume_unsupported,
      resume_picker_unsupported,
      official_resume_unavailable,
      provider_not_integrated,
      agent_config_unsupported,
      notification_host_requires_app_bundle,
      not_a_git_repository,
      repository_has_no_commits,
      handoff_bracketed_paste_unavailable,
      method_not_found,
      // Unavailable
      unknown_session,
      unknown_launch,
      holder_start_failed,
      unknown_request,
      workspace_unavailable,
      launcher_unavailable,
      unknown_provider,
      agent_config_unreadable,
      agent_home_unavailable,
      unconfigured_editor,
      unable_to_open_external_editor,
      file_observation_unavailable,
      remote_file_not_found,
      remote_tunnel_connect_failed,
      remote_push_not_registered,
      handoff_target_unavailable,
      // NotAllowed
      session_not_restartable,
      archived_session_is_not_organized,
      existing_launch_still_live,
      only_archived_nonlive_sessions_can_be_removed,
      workspace_is_referenced,
      workspace_permission_denied,
      launcher_is_referenced,
      built_in_launcher_is_immutable,
      cli_path_is_for_agents,
      windows_proxy_unavailable,
      binary_file_is_read_only,
      path_outside_workspace,
      git_failed,
      workspace_has_worktrees,
      worktree_git_failed,
      remote_relay_refused,
      remote_tunnel_disabled,
      handoff_target_waiting,
      observe_only,
      automatic_input_not_authorized,
      // Uncertain
      launch_result_unknown,
      operation_result_unknown,
      remote_relay_unreachable,
      remote_relay_closed,
      remote_relay_silent,
      handoff_delivery_timeout,
  };
  static constexpr std::size_t count = 150;

  constexpr Refusal(Value value) : value_(value) {}  // NOLINT: implicit by design

  // The refusal an error message names: the text before its first ":",
  // trimmed of white space, compared exactly with every code. A missing
  // parameter is named by an unlisted "<field>_required" code, which counts
  // as invalid_params.
  static std::optional<Refusal> of(std::string_view message);

  std::string_view code() const;
  RefusalKind kind() const;
  constexpr Value value() const { return value_; }

  friend constexpr bool operator==(Refusal, Refusal) = default;

 private:
  Value value_;
};

// How a parameter reader's error reaches a caller of the service: a missing
// field `k` as "k_required", any other error as "invalid_params: " and the
// reader's text, made safe to log (loggable_text.hpp): the text may quote
// the peer's own keys or names.
std::string parameter_refusal(const json::Error& error);

}  // namespace tarv::protocol
