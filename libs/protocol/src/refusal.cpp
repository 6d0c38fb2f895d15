#include "tarv/protocol/refusal.hpp"

#include <array>

#include "tarv/protocol/loggable_text.hpp"
#include "tarv/text/white_space.hpp"

namespace tarv::protocol {
namespace {

struct RefusalEntry {
  Refusal::Value value;
  std::string_view code;
  RefusalKind kind;
};

// The one table of codes and categories, indexed by the value.
constexpr std::array<RefusalEntry, Refusal::count> refusal_table{{
    {Refusal::ArchiveLaunchReplaced, "archive_launch_replaced", RefusalKind::Stale},
    {Refusal::ArchiveSessionMismatch, "archive_session_mismatch", RefusalKind::Stale},
    {Refusal::PhysicalExecutionAlreadyEnded, "physical_execution_already_ended",
     RefusalKind::Stale},
    {Refusal::StaleSessionLaunch, "stale_session_launch", RefusalKind::Stale},
    {Refusal::StaleArchiveLaunch, "stale_archive_launch", RefusalKind::Stale},
    {Refusal::StaleRecoveryLaunch, "stale_recovery_launch", RefusalKind::Stale},
    {Refusal::StaleLaunch, "stale_launch", RefusalKind::Stale},
    {Refusal::LaunchExited, "launch_exited", RefusalKind::Stale},
    {Refusal::UnknownWorkspace, "unknown_workspace", RefusalKind::Stale},
    {Refusal::WorkspaceReorderRequiresExactInventory, "workspace_reorder_requires_exact_inventory",
     RefusalKind::Stale},
    {Refusal::UnknownLauncher, "unknown_launcher", RefusalKind::Stale},
    {Refusal::UnsupportedIntegrationRevision, "unsupported_integration_revision",
     RefusalKind::Stale},
    {Refusal::WorkspacePathChanged, "workspace_path_changed", RefusalKind::Stale},
    {Refusal::ChangedFileGone, "changed_file_gone", RefusalKind::Stale},
    {Refusal::UnknownWorktree, "unknown_worktree", RefusalKind::Stale},
    {Refusal::RemotePairingNotWaiting, "remote_pairing_not_waiting", RefusalKind::Stale},
    {Refusal::RemoteDeviceUnknown, "remote_device_unknown", RefusalKind::Stale},
    {Refusal::RemoteImageUnknown, "remote_image_unknown", RefusalKind::Stale},
    {Refusal::RemoteImageOutOfOrder, "remote_image_out_of_order", RefusalKind::Stale},
    {Refusal::RemoteFileChanged, "remote_file_changed", RefusalKind::Stale},
    {Refusal::RemoteFileGrantInvalid, "remote_file_grant_invalid", RefusalKind::Stale},
    {Refusal::HandoffTargetMismatch, "handoff_target_mismatch", RefusalKind::Stale},
    {Refusal::HandoffTargetDisconnected, "handoff_target_disconnected", RefusalKind::Stale},
    {Refusal::HandoffViewerUnavailable, "handoff_viewer_unavailable", RefusalKind::Stale},
    {Refusal::HandoffPreviewChanged, "handoff_preview_changed", RefusalKind::Stale},
    {Refusal::InactiveViewer, "inactive_viewer", RefusalKind::Stale},
    {Refusal::NavigationHostMismatch, "navigation_host_mismatch", RefusalKind::Stale},
    {Refusal::NavigationLaunchMismatch, "navigation_launch_mismatch", RefusalKind::Stale},
    {Refusal::StaleViewer, "stale_viewer", RefusalKind::Stale},
    {Refusal::ArchiveStopNotConfirmed, "archive_stop_not_confirmed", RefusalKind::Unconfirmed},
    {Refusal::RestartStopNotConfirmed, "restart_stop_not_confirmed", RefusalKind::Unconfirmed},
    {Refusal::PhysicalExecutionNotConfirmedExited, "physical_execution_not_confirmed_exited",
     RefusalKind::Unconfirmed},
    {Refusal::PhysicalExitConfirmationRequiredBeforeArchive,
     "physical_exit_confirmation_required_before_archive", RefusalKind::Unconfirmed},
    {Refusal::PhysicalLaunchStateUnknown, "physical_launch_state_unknown",
     RefusalKind::Unconfirmed},
    {Refusal::WorkspaceStopNotConfirmed, "workspace_stop_not_confirmed", RefusalKind::Unconfirmed},
    {Refusal::CloseRequiresVerifiedOfficialIdentity, "close_requires_verified_official_identity",
     RefusalKind::Unverified},
    {Refusal::OfficialRecoveryIdentityNotVerified, "official_recovery_identity_not_verified",
     RefusalKind::Unverified},
    {Refusal::ResumeIdentityNotVerified, "resume_identity_not_verified", RefusalKind::Unverified},
    {Refusal::InvalidTitle, "invalid_title", RefusalKind::Invalid},
    {Refusal::UnsafeSessionTitle, "unsafe_session_title", RefusalKind::Invalid},
    {Refusal::InvalidStashUntil, "invalid_stash_until", RefusalKind::Invalid},
    {Refusal::ExecutablePermissionDenied, "executable_permission_denied", RefusalKind::Invalid},
    {Refusal::WorkspaceNotDirectory, "workspace_not_directory", RefusalKind::Invalid},
    {Refusal::InvalidWorkspaceTitle, "invalid_workspace_title", RefusalKind::Invalid},
    {Refusal::CliPathMustBeAbsolute, "cli_path_must_be_absolute", RefusalKind::Invalid},
    {Refusal::InvalidCliPath, "invalid_cli_path", RefusalKind::Invalid},
    {Refusal::AbsoluteExecutableRequired, "absolute_executable_required", RefusalKind::Invalid},
    {Refusal::ExecutableRequired, "executable_required", RefusalKind::Invalid},
    {Refusal::NulCharacterNotAllowed, "nul_character_not_allowed", RefusalKind::Invalid},
    {Refusal::InvalidLauncherTitle, "invalid_launcher_title", RefusalKind::Invalid},
    {Refusal::AgentConfigInvalid, "agent_config_invalid", RefusalKind::Invalid},
    {Refusal::InvalidTerminalFontSize, "invalid_terminal_font_size", RefusalKind::Invalid},
    {Refusal::InvalidFontFamily, "invalid_font_family", RefusalKind::Invalid},
    {Refusal::InvalidTerminalTheme, "invalid_terminal_theme", RefusalKind::Invalid},
    {Refusal::InvalidTerminalLineHeight, "invalid_terminal_line_height", RefusalKind::Invalid},
    {Refusal::InvalidTerminalFontWeight, "invalid_terminal_font_weight", RefusalKind::Invalid},
    {Refusal::InvalidTerminalCellWidth, "invalid_terminal_cell_width", RefusalKind::Invalid},
    {Refusal::InvalidPanelWidth, "invalid_panel_width", RefusalKind::Invalid},
    {Refusal::InvalidOptionAsAlt, "invalid_option_as_alt", RefusalKind::Invalid},
    {Refusal::InvalidEditorRecipe, "invalid_editor_recipe", RefusalKind::Invalid},
    {Refusal::ExternalPathMustBeAbsolute, "external_path_must_be_absolute", RefusalKind::Invalid},
    {Refusal::NotADirectory, "not_a_directory", RefusalKind::Invalid},
    {Refusal::NotARegularFile, "not_a_regular_file", RefusalKind::Invalid},
    {Refusal::WorkspaceMustBeAbsolute, "workspace_must_be_absolute", RefusalKind::Invalid},
    {Refusal::WorkspaceNotADirectory, "workspace_not_a_directory", RefusalKind::Invalid},
    {Refusal::SearchQueryTooLong, "search_query_too_long", RefusalKind::Invalid},
    {Refusal::WorktreePurposeRequired, "worktree_purpose_required", RefusalKind::Invalid},
    {Refusal::RemoteImageInvalid, "remote_image_invalid", RefusalKind::Invalid},
    {Refusal::RemoteImageNotAPicture, "remote_image_not_a_picture", RefusalKind::Invalid},
    {Refusal::RemoteTunnelPortInvalid, "remote_tunnel_port_invalid", RefusalKind::Invalid},
    {Refusal::RemotePushInvalid, "remote_push_invalid", RefusalKind::Invalid},
    {Refusal::HandoffMaterialRequired, "handoff_material_required", RefusalKind::Invalid},
    {Refusal::HandoffUnsafeControlCharacter, "handoff_unsafe_control_character",
     RefusalKind::Invalid},
    {Refusal::InvalidParams, "invalid_params", RefusalKind::Invalid},
    {Refusal::InvalidTerminalSize, "invalid_terminal_size", RefusalKind::Invalid},
    {Refusal::InvalidCredit, "invalid_credit", RefusalKind::Invalid},
    {Refusal::InvalidChannelFrame, "invalid_channel_frame", RefusalKind::Invalid},
    {Refusal::SessionRestartBusy, "session_restart_busy", RefusalKind::Busy},
    {Refusal::LaunchNotAttached, "launch_not_attached", RefusalKind::Busy},
    {Refusal::LaunchNotAttachedAfterExactRecovery, "launch_not_attached_after_exact_recovery",
     RefusalKind::Busy},
    {Refusal::TerminalRebuilding, "terminal_rebuilding", RefusalKind::Busy},
    {Refusal::AgentCheckBusy, "agent_check_busy", RefusalKind::Busy},
    {Refusal::AgentCheckTimeout, "agent_check_timeout", RefusalKind::Busy},
    {Refusal::FilesBusy, "files_busy", RefusalKind::Busy},
    {Refusal::SearchBusy, "search_busy", RefusalKind::Busy},
    {Refusal::GitTimedOut, "git_timed_out", RefusalKind::Busy},
    {Refusal::RemoteImageBusy, "remote_image_busy", RefusalKind::Busy},
    {Refusal::HandoffMaterialTimeout, "handoff_material_timeout", RefusalKind::Busy},
    {Refusal::LiveSessionLimit, "live_session_limit", RefusalKind::Limit},
    {Refusal::LaunchSpecLimit, "launch_spec_limit", RefusalKind::Limit},
    {Refusal::LauncherBudget, "launcher_budget", RefusalKind::Limit},
    {Refusal::FileTooLargeToEdit, "file_too_large_to_edit", RefusalKind::Limit},
    {Refusal::FileWatchBudgetExceeded, "file_watch_budget_exceeded", RefusalKind::Limit},
    {Refusal::FileWriteBudgetExceeded, "file_write_budget_exceeded", RefusalKind::Limit},
    {Refusal::SnapshotStoreFull, "snapshot_store_full", RefusalKind::Limit},
    {Refusal::SnapshotProjectTooLarge, "snapshot_project_too_large", RefusalKind::Limit},
    {Refusal::RemoteImageTooLarge, "remote_image_too_large", RefusalKind::Limit},
    {Refusal::RemoteFileTooLarge, "remote_file_too_large", RefusalKind::Limit},
    {Refusal::RemoteTunnelLimit, "remote_tunnel_limit", RefusalKind::Limit},
    {Refusal::HandoffMaterialBudget, "handoff_material_budget", RefusalKind::Limit},
    {Refusal::ViewerLimit, "viewer_limit", RefusalKind::Limit},
    {Refusal::ConnectionLimit, "connection_limit", RefusalKind::Limit},
    {Refusal::ConnectionChannelLimit, "connection_channel_limit", RefusalKind::Limit},
    {Refusal::RequestConflict, "request_conflict", RefusalKind::Conflict},
    {Refusal::FileConflict, "file_conflict", RefusalKind::Conflict},
    {Refusal::ExactResumeUnsupported, "exact_resume_unsupported", RefusalKind::Unsupported},
    {Refusal::ResumePickerUnsupported, "resume_picker_unsupported", RefusalKind::Unsupported},
    {Refusal::OfficialResumeUnavailable, "official_resume_unavailable", RefusalKind::Unsupported},
    {Refusal::ProviderNotIntegrated, "provider_not_integrated", RefusalKind::Unsupported},
    {Refusal::AgentConfigUnsupported, "agent_config_unsupported", RefusalKind::Unsupported},
    {Refusal::NotificationHostRequiresAppBundle, "notification_host_requires_app_bundle",
     RefusalKind::Unsupported},
    {Refusal::NotAGitRepository, "not_a_git_repository", RefusalKind::Unsupported},
    {Refusal::RepositoryHasNoCommits, "repository_has_no_commits", RefusalKind::Unsupported},
    {Refusal::HandoffBracketedPasteUnavailable, "handoff_bracketed_paste_unavailable",
     RefusalKind::Unsupported},
    {Refusal::MethodNotFound, "method_not_found", RefusalKind::Unsupported},
    {Refusal::UnknownSession, "unknown_session", RefusalKind::Unavailable},
    {Refusal::UnknownLaunch, "unknown_launch", RefusalKind::Unavailable},
    {Refusal::HolderStartFailed, "holder_start_failed", RefusalKind::Unavailable},
    {Refusal::UnknownRequest, "unknown_request", RefusalKind::Unavailable},
    {Refusal::WorkspaceUnavailable, "workspace_unavailable", RefusalKind::Unavailable},
    {Refusal::LauncherUnavailable, "launcher_unavailable", RefusalKind::Unavailable},
    {Refusal::UnknownProvider, "unknown_provider", RefusalKind::Unavailable},
    {Refusal::AgentConfigUnreadable, "agent_config_unreadable", RefusalKind::Unavailable},
    {Refusal::AgentHomeUnavailable, "agent_home_unavailable", RefusalKind::Unavailable},
    {Refusal::UnconfiguredEditor, "unconfigured_editor", RefusalKind::Unavailable},
    {Refusal::UnableToOpenExternalEditor, "unable_to_open_external_editor",
     RefusalKind::Unavailable},
    {Refusal::FileObservationUnavailable, "file_observation_unavailable", RefusalKind::Unavailable},
    {Refusal::RemoteFileNotFound, "remote_file_not_found", RefusalKind::Unavailable},
    {Refusal::RemoteTunnelConnectFailed, "remote_tunnel_connect_failed", RefusalKind::Unavailable},
    {Refusal::RemotePushNotRegistered, "remote_push_not_registered", RefusalKind::Unavailable},
    {Refusal::RemoteRelayUnconfigured, "remote_relay_unconfigured", RefusalKind::Unavailable},
    {Refusal::SettingsUnavailable, "settings_unavailable", RefusalKind::Unavailable},
    {Refusal::HandoffTargetUnavailable, "handoff_target_unavailable", RefusalKind::Unavailable},
    {Refusal::SessionNotRestartable, "session_not_restartable", RefusalKind::NotAllowed},
    {Refusal::ArchivedSessionIsNotOrganized, "archived_session_is_not_organized",
     RefusalKind::NotAllowed},
    {Refusal::ExistingLaunchStillLive, "existing_launch_still_live", RefusalKind::NotAllowed},
    {Refusal::OnlyArchivedNonliveSessionsCanBeRemoved,
     "only_archived_nonlive_sessions_can_be_removed", RefusalKind::NotAllowed},
    {Refusal::WorkspaceIsReferenced, "workspace_is_referenced", RefusalKind::NotAllowed},
    {Refusal::WorkspacePermissionDenied, "workspace_permission_denied", RefusalKind::NotAllowed},
    {Refusal::LauncherIsReferenced, "launcher_is_referenced", RefusalKind::NotAllowed},
    {Refusal::BuiltInLauncherIsImmutable, "built_in_launcher_is_immutable",
     RefusalKind::NotAllowed},
    {Refusal::CliPathIsForAgents, "cli_path_is_for_agents", RefusalKind::NotAllowed},
    {Refusal::WindowsProxyUnavailable, "windows_proxy_unavailable", RefusalKind::NotAllowed},
    {Refusal::BinaryFileIsReadOnly, "binary_file_is_read_only", RefusalKind::NotAllowed},
    {Refusal::PathOutsideWorkspace, "path_outside_workspace", RefusalKind::NotAllowed},
    {Refusal::GitFailed, "git_failed", RefusalKind::NotAllowed},
    {Refusal::WorkspaceHasWorktrees, "workspace_has_worktrees", RefusalKind::NotAllowed},
    {Refusal::WorktreeGitFailed, "worktree_git_failed", RefusalKind::NotAllowed},
    {Refusal::RemoteRelayRefused, "remote_relay_refused", RefusalKind::NotAllowed},
    {Refusal::RemoteTunnelDisabled, "remote_tunnel_disabled", RefusalKind::NotAllowed},
    {Refusal::HandoffTargetWaiting, "handoff_target_waiting", RefusalKind::NotAllowed},
    {Refusal::ObserveOnly, "observe_only", RefusalKind::NotAllowed},
    {Refusal::AutomaticInputNotAuthorized, "automatic_input_not_authorized",
     RefusalKind::NotAllowed},
    {Refusal::LaunchResultUnknown, "launch_result_unknown", RefusalKind::Uncertain},
    {Refusal::OperationResultUnknown, "operation_result_unknown", RefusalKind::Uncertain},
    {Refusal::RemoteRelayUnreachable, "remote_relay_unreachable", RefusalKind::Uncertain},
    {Refusal::RemoteRelayClosed, "remote_relay_closed", RefusalKind::Uncertain},
    {Refusal::RemoteRelaySilent, "remote_relay_silent", RefusalKind::Uncertain},
    {Refusal::HandoffDeliveryTimeout, "handoff_delivery_timeout", RefusalKind::Uncertain},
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
    return Refusal(InvalidParams);
  }
  return std::nullopt;
}

std::string_view Refusal::code() const { return refusal_table[value_].code; }

RefusalKind Refusal::kind() const { return refusal_table[value_].kind; }

std::string parameter_refusal(const json::Error& error) {
  if (error.kind() == json::ErrorKind::MissingField) {
    return loggable_text(error.field() + std::string(required_suffix));
  }
  return loggable_text(std::string(Refusal(Refusal::InvalidParams).code()) + ": " + error.text());
}

}  // namespace tarv::protocol
