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
  Stale,        // something changed or went away since the caller synchronised
  Unconfirmed,  // a stop or exit could not be confirmed; the step was not taken
  Unverified,   // an agent's official session identity is not verified
  Invalid,      // the input is malformed, out of range or not acceptable
  Busy,         // busy, reconnecting or timed out; may succeed shortly
  Limit,        // a size, count or budget limit was reached
  Conflict,     // conflicts with an earlier request or a change elsewhere
  Unsupported,  // the agent, repository, program or version cannot do it
  Unavailable,  // something needed does not exist or could not be reached
  NotAllowed,   // not allowed for this target or in its current state
  Uncertain,    // whether it happened is unknown, or the link is down
};

class Refusal {
 public:
  // The values are numbered internally; only the code text travels.
  enum Value : std::uint8_t {
    // Stale
    ArchiveLaunchReplaced,
    ArchiveSessionMismatch,
    PhysicalExecutionAlreadyEnded,
    StaleSessionLaunch,
    StaleArchiveLaunch,
    StaleRecoveryLaunch,
    StaleLaunch,
    LaunchExited,
    UnknownWorkspace,
    WorkspaceReorderRequiresExactInventory,
    UnknownLauncher,
    UnsupportedIntegrationRevision,
    WorkspacePathChanged,
    ChangedFileGone,
    UnknownWorktree,
    RemotePairingNotWaiting,
    RemoteDeviceUnknown,
    RemoteImageUnknown,
    RemoteImageOutOfOrder,
    RemoteFileChanged,
    RemoteFileGrantInvalid,
    HandoffTargetMismatch,
    HandoffTargetDisconnected,
    HandoffViewerUnavailable,
    HandoffPreviewChanged,
    InactiveViewer,
    NavigationHostMismatch,
    NavigationLaunchMismatch,
    StaleViewer,
    // Unconfirmed
    ArchiveStopNotConfirmed,
    RestartStopNotConfirmed,
    PhysicalExecutionNotConfirmedExited,
    PhysicalExitConfirmationRequiredBeforeArchive,
    PhysicalLaunchStateUnknown,
    WorkspaceStopNotConfirmed,
    // Unverified
    CloseRequiresVerifiedOfficialIdentity,
    OfficialRecoveryIdentityNotVerified,
    ResumeIdentityNotVerified,
    // Invalid
    InvalidTitle,
    UnsafeSessionTitle,
    InvalidStashUntil,
    ExecutablePermissionDenied,
    WorkspaceNotDirectory,
    InvalidWorkspaceTitle,
    CliPathMustBeAbsolute,
    InvalidCliPath,
    AbsoluteExecutableRequired,
    ExecutableRequired,
    NulCharacterNotAllowed,
    InvalidLauncherTitle,
    AgentConfigInvalid,
    InvalidTerminalFontSize,
    InvalidFontFamily,
    InvalidTerminalTheme,
    InvalidTerminalLineHeight,
    InvalidTerminalFontWeight,
    InvalidTerminalCellWidth,
    InvalidPanelWidth,
    InvalidOptionAsAlt,
    InvalidEditorRecipe,
    ExternalPathMustBeAbsolute,
    NotADirectory,
    NotARegularFile,
    WorkspaceMustBeAbsolute,
    WorkspaceNotADirectory,
    SearchQueryTooLong,
    WorktreePurposeRequired,
    RemoteImageInvalid,
    RemoteImageNotAPicture,
    RemoteTunnelPortInvalid,
    RemotePushInvalid,
    HandoffMaterialRequired,
    HandoffUnsafeControlCharacter,
    InvalidParams,
    InvalidTerminalSize,
    InvalidCredit,
    InvalidChannelFrame,
    // Busy
    SessionRestartBusy,
    LaunchNotAttached,
    LaunchNotAttachedAfterExactRecovery,
    TerminalRebuilding,
    AgentCheckBusy,
    AgentCheckTimeout,
    FilesBusy,
    SearchBusy,
    GitTimedOut,
    RemoteImageBusy,
    HandoffMaterialTimeout,
    // Limit
    LiveSessionLimit,
    LaunchSpecLimit,
    LauncherBudget,
    FileTooLargeToEdit,
    FileWatchBudgetExceeded,
    FileWriteBudgetExceeded,
    SnapshotStoreFull,
    SnapshotProjectTooLarge,
    RemoteImageTooLarge,
    RemoteFileTooLarge,
    RemoteTunnelLimit,
    HandoffMaterialBudget,
    ViewerLimit,
    ConnectionLimit,
    ConnectionChannelLimit,
    // Conflict
    RequestConflict,
    FileConflict,
    // Unsupported
    ExactResumeUnsupported,
    ResumePickerUnsupported,
    OfficialResumeUnavailable,
    ProviderNotIntegrated,
    AgentConfigUnsupported,
    NotificationHostRequiresAppBundle,
    NotAGitRepository,
    RepositoryHasNoCommits,
    HandoffBracketedPasteUnavailable,
    MethodNotFound,
    // Unavailable
    UnknownSession,
    UnknownLaunch,
    HolderStartFailed,
    UnknownRequest,
    WorkspaceUnavailable,
    LauncherUnavailable,
    UnknownProvider,
    AgentConfigUnreadable,
    AgentHomeUnavailable,
    UnconfiguredEditor,
    UnableToOpenExternalEditor,
    FileObservationUnavailable,
    RemoteFileNotFound,
    RemoteTunnelConnectFailed,
    RemotePushNotRegistered,
    RemoteRelayUnconfigured,
    SettingsUnavailable,
    HandoffTargetUnavailable,
    // NotAllowed
    SessionNotRestartable,
    ArchivedSessionIsNotOrganized,
    ExistingLaunchStillLive,
    OnlyArchivedNonliveSessionsCanBeRemoved,
    WorkspaceIsReferenced,
    WorkspacePermissionDenied,
    LauncherIsReferenced,
    BuiltInLauncherIsImmutable,
    CliPathIsForAgents,
    WindowsProxyUnavailable,
    BinaryFileIsReadOnly,
    PathOutsideWorkspace,
    GitFailed,
    WorkspaceHasWorktrees,
    WorktreeGitFailed,
    RemoteRelayRefused,
    RemoteTunnelDisabled,
    HandoffTargetWaiting,
    ObserveOnly,
    AutomaticInputNotAuthorized,
    // Uncertain
    LaunchResultUnknown,
    OperationResultUnknown,
    RemoteRelayUnreachable,
    RemoteRelayClosed,
    RemoteRelaySilent,
    HandoffDeliveryTimeout,
  };
  static constexpr std::size_t count = 159;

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
