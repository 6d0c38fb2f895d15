#include "tarv/protocol/method_catalogue.hpp"

#include <array>
#include <utility>

namespace tarv::protocol {

namespace {

// Columns: name, params, result, desktop calls, desktop receipt (the
// desktop adds the ids), params receipt (the record has them), receipt-keyed.
constexpr MethodEntry desktop(std::string_view name, std::string_view params,
                              std::string_view result, bool d = false, bool p = false,
                              bool s = false) {
  return {name, params, result, true, d, p, s};
}
constexpr MethodEntry service(std::string_view name, std::string_view params = {},
                              std::string_view result = {}, bool s = false) {
  return {name, params, result, false, false, false, s};
}
constexpr bool D = true, P = true, S = true, _ = false;

constexpr std::array methods{
    desktop("hello", "HelloParams", "Hello"),
    desktop("operation.get", "OperationRef", "OperationReceipt", D),
    desktop("session.watch", "NoParams", "Snapshot"),
    desktop("session.open", "OpenParams", "Launched", _, P, S),
    desktop("session.stop", "StopTarget", "Launched", D, _, S),
    desktop("session.restart", "RestartParams", "Launched", D, _, S),
    desktop("session.restore", "RecoveryParams", "Launched", D, _, S),
    desktop("session.recovery.plan", "RecoveryParams", "RecoveryPlan"),
    desktop("session.archive", "ArchiveParams", "SessionUpdated", D, _, S),
    desktop("session.unarchive", "SessionRef", "SessionUpdated", D, _, S),
    desktop("session.archive.ended", "ArchiveEndedParams", "ArchiveEndedResult", D),
    desktop("session.archived.list", "ArchivedListParams", "ArchivedSessions"),
    desktop("session.remove", "RemoveParams", "Removed", D, _, S),
    desktop("session.rename", "RenameParams", "SessionUpdated", D, _, S),
    desktop("session.reorder", "SessionOrder", "Applied", D, _, S),
    desktop("session.organize", "OrganizeParams", "SessionUpdated", D, _, S),
    desktop("session.read", "InteractionParams", "SessionUpdated", D, _, S),
    desktop("attention.ack", "InteractionParams", "SessionUpdated", D, _, S),
    desktop("session.get", "SessionLookup", "SessionFound"),
    desktop("session.search", "SessionSearchParams", "SessionSearchResult"),
    desktop("session.folder.list", "FolderSessionsParams", "FolderSessionsPage"),
    desktop("core.status", "NoParams", "CoreStatusResult"),
    desktop("core.shutdown", "CoreShutdownParams", "CoreShutdownResult"),
    desktop("terminal.attach", "AttachParams", "AttachResult"),
    desktop("handoff.prepare", "HandoffPrepareParams", "HandoffPreview"),
    desktop("handoff.commit", "HandoffCommitParams", "Handoff", _, P, S),
    desktop("workspace.list", "NoParams", "WorkspaceListResult"),
    desktop("workspace.upsert", "WorkspaceUpsertParams", "WorkspaceSaved", D, _, S),
    desktop("workspace.remove", "WorkspaceRef", "Applied", D, _, S),
    desktop("workspace.reorder", "WorkspaceOrder", "Applied", D, _, S),
    desktop("worktree.inspect", "WorktreeRef", "WorktreeState"),
    desktop("worktree.foreign", "WorkspaceRef", "ForeignWorktrees"),
    desktop("worktree.create", "WorktreeCreateParams", "WorktreeSaved", D),
    desktop("worktree.adopt", "WorktreeAdoptParams", "WorktreeSaved", D),
    desktop("worktree.remove", "WorktreeRemoveParams", "Applied", D),
    desktop("launcher.list", "NoParams", "LauncherListResult"),
    desktop("launcher.upsert", "LauncherUpsertParams", "LauncherChanged", D, _, S),
    desktop("launcher.remove", "LauncherRef", "LauncherChanged", D, _, S),
    desktop("launcher.visibility", "LauncherShown", "LauncherChanged", D, _, S),
    desktop("launcher.cli_path", "CliPathParams", "LauncherChanged", D, _, S),
    desktop("settings.get", "NoParams", "SettingsResult"),
    desktop("settings.update", "SettingsPatch", "SettingsResult", D),
    desktop("desktop.watch", "NoParams", "Registered"),
    desktop("desktop.presence", "DesktopPresenceParams", "DesktopPresenceResult"),
    desktop("desktop.navigation.pending", "NoParams", "PendingNavigation"),
    desktop("desktop.navigation.ack", "NavigationAckParams", "NavigationAcknowledged"),
    desktop("notification.permission", "PermissionParams", "Permission", D),
    desktop("notification.test", "NoParams", "TestSent", D),
    desktop("notification.last_failure", "NoParams", "LastFailure"),
    desktop("system.permissions", "SystemPermissionsParams", "SystemPermissionsResult"),
    desktop("remote.pair.begin", "NoParams", "RemoteOffer"),
    desktop("remote.pair.answer", "RemotePairAnswerParams", "RemoteAnswered"),
    desktop("remote.devices", "NoParams", "RemoteDevicesResult"),
    desktop("remote.revoke", "RemoteDeviceRef", "RemoteAnswered"),
    desktop("remote.push.test", "RemotePushTestParams", "RemotePushTestResult"),
    desktop("integration.list", "IntegrationListParams", "IntegrationListResult"),
    desktop("integration.enable", "ConsentParams", "ConsentChanged", D, _, S),
    desktop("integration.diagnose", "DiagnoseParams", "Diagnosis", D),
    desktop("agent.check", "AgentCheckParams", "AgentCheckResult"),
    desktop("files.list", "FilePath", "FileList"),
    desktop("files.read", "FilePath", "FileDocument"),
    desktop("files.write", "FileWrite", "FileDocument", D),
    desktop("files.find", "SearchQuery", "FindResult"),
    desktop("files.search", "SearchQuery", "GrepResult"),
    desktop("files.watch", "FileWatch", "Watching"),
    desktop("files.unwatch", "FileWatch", "Watching"),
    desktop("files.open_external", "OpenExternal", "Opened"),
    desktop("changes.list", "ChangesParams", "ChangeList"),
    desktop("changes.diff", "ChangeDiffParams", "FileDiff"),
    // Answered for the command-line client, a paired phone and diagnostics.
    service("session.list", "NoParams", "Snapshot"),
    service("terminal.read"),
    service("session.dismiss", {}, {}, S),
    service("integration.consent", "ConsentParams", "ConsentChanged", S),
    service("integration.install", {}, {}, S),
    service("integration.status", "IntegrationListParams", "IntegrationListResult"),
    service("launcher.windows_proxy", "WindowsProxyParams", {}, S),
    service("notification.runtime"),
    service("notification.pending"),
    service("notification.by_platform"),
    service("notification.get"),
    service("inbox.list"),
    service("desktop.navigate", {}, "NavigateResult"),
    service("remote.sidebar", {}, "RemoteSidebarResult"),
    service("remote.image", "RemoteImageParams", "RemoteImageResult"),
    service("remote.file.resolve", "RemoteFileResolveParams", "RemoteFileInfo"),
    service("remote.file.stat", "RemoteFileRef", "RemoteFileInfo"),
    service("remote.file.read_chunk", "RemoteFileReadChunkParams", "RemoteFileChunk"),
    service("remote.push.register", "RemotePushRegisterParams", "RemotePushRegistered"),
    service("remote.tunnel.open", "RemoteTunnelOpenParams", "RemoteTunnelOpened"),
};

constexpr std::array notifications{
    NotificationEntry{"session.changed", "SessionUpdate"},
    NotificationEntry{"desktop.notice", "Notice"},
    NotificationEntry{"desktop.notice_withdrawn", "NoticeKey"},
    NotificationEntry{"desktop.navigate", "Navigation"},
    NotificationEntry{"desktop.resync", "ResyncScope"},
    NotificationEntry{"remote.pairing_requested", "RemotePairingRequest"},
    NotificationEntry{"remote.changed", "NoParams"},
    NotificationEntry{"files.changed", "FileChange"},
};

// Known only inside the service: a client naming one learns no more than
// that it is not public.
constexpr std::array<std::string_view, 3> internal_methods{
    "notification.claim", "notification.retry", "notification.settle"};

}  // namespace

std::span<const MethodEntry> method_table() { return methods; }

const MethodEntry* find_method(std::string_view name) {
  for (const MethodEntry& m : methods)
    if (m.name == name) return &m;
  return nullptr;
}

bool is_receipt_keyed(std::string_view name) {
  const MethodEntry* m = find_method(name);
  return m && m->receipt_keyed;
}

std::span<const NotificationEntry> notification_table() { return notifications; }

std::optional<std::string> unknown_method_refusal(std::string_view name) {
  for (std::string_view internal : internal_methods)
    if (internal == name) return std::string(method_not_public_text);
  if (find_method(name)) return std::nullopt;
  return "method_not_found: " + std::string(name);
}

std::expected<json::Value, std::string> terminal_request_params(std::string_view method,
                                                                json::Value params,
                                                                std::uint32_t channel) {
  if (method != "handoff.prepare" && method != "handoff.commit")
    return std::unexpected(std::string(unsupported_terminal_request_text));
  if (!params.is_object()) return std::unexpected(std::string(params_must_be_object_text));
  params.as_object().set("viewer_channel", json::Value(static_cast<std::uint64_t>(channel)));
  return params;
}

}  // namespace tarv::protocol
