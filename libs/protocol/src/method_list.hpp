#pragma once
// The list of every method and notification descriptor, in catalogue order:
// the one place a new method is added after declaring its descriptor next to
// its records. Internal: the catalogue and its tests walk it.

#include <vector>

#include "tarv/protocol/agent_status.hpp"
#include "tarv/protocol/change_list.hpp"
#include "tarv/protocol/files.hpp"
#include "tarv/protocol/handoff.hpp"
#include "tarv/protocol/hello.hpp"
#include "tarv/protocol/integration.hpp"
#include "tarv/protocol/launcher.hpp"
#include "tarv/protocol/method_catalogue.hpp"
#include "tarv/protocol/navigation.hpp"
#include "tarv/protocol/notification_builder.hpp"
#include "tarv/protocol/open_external.hpp"
#include "tarv/protocol/permissions.hpp"
#include "tarv/protocol/phone_link.hpp"
#include "tarv/protocol/presence.hpp"
#include "tarv/protocol/session_operations.hpp"
#include "tarv/protocol/session_queries.hpp"
#include "tarv/protocol/session_update.hpp"
#include "tarv/protocol/settings.hpp"
#include "tarv/protocol/terminal_attach.hpp"
#include "tarv/protocol/workspace.hpp"

namespace tarv::protocol {

template <class... M>
struct TypeList {
  template <class F>
  static void each(F&& f) {
    (f.template operator()<M>(), ...);
  }
  // What `f` makes of each type, in list order.
  template <class F>
  static auto collect(F&& f) {
    return std::vector{f.template operator()<M>()...};
  }
};

// Methods the desktop calls first, then those answered for the command-line
// client, a paired phone and diagnostics.
using CatalogueMethods =
    TypeList<HelloCall, OperationGet, SessionWatch, SessionOpen, SessionStop, SessionRestart,
             SessionRestore, RecoveryPlanGet, SessionArchive, SessionUnarchive, SessionArchiveEnded,
             ArchivedList, SessionRemove, SessionRename, SessionReorder, SessionOrganize,
             SessionRead, AttentionAck, SessionGet, SessionSearch, SessionFolderList, CoreStatus,
             CoreShutdown, TerminalAttach, HandoffPrepare, HandoffCommit, WorkspaceList,
             WorkspaceUpsert, WorkspaceRemove, WorkspaceReorder, WorktreeInspect, WorktreeForeign,
             WorktreeCreate, WorktreeAdopt, WorktreeRemove, LauncherList, LauncherUpsert,
             LauncherRemove, LauncherVisibility, LauncherCliPath, SettingsGet, SettingsUpdate,
             DesktopWatch, DesktopPresence, DesktopNavigationPending, DesktopNavigationAck,
             NotificationPermission, NotificationTest, NotificationLastFailure, SystemPermissions,
             RemotePairBegin, RemotePairAnswer, RemoteDevices, RemoteRevoke, RemotePushTest,
             IntegrationList, IntegrationEnable, IntegrationDiagnose, AgentCheck, FilesList,
             FilesRead, FilesWrite, FilesFind, FilesSearch, FilesWatch, FilesUnwatch,
             FilesOpenExternal, ChangesList, ChangesDiff, SessionList, TerminalRead, SessionDismiss,
             IntegrationConsentCall, IntegrationInstall, IntegrationStatus, LauncherWindowsProxy,
             NotificationRuntime, NotificationPending, NotificationByPlatform, NotificationGet,
             InboxList, DesktopNavigate, RemoteSidebar, RemoteImage, RemoteFileResolve,
             RemoteFileStat, RemoteFileReadChunk, RemotePushRegister, RemoteTunnelOpen>;

using CatalogueEvents =
    TypeList<SessionChanged, events::NoticeShown, events::NoticeWithdrawn, events::Navigate,
             events::Resync, events::PairingRequested, events::RemoteChanged, events::FilesChanged>;

template <class F>
void for_each_method(F&& f) {
  CatalogueMethods::each(f);
}

template <class F>
void for_each_event(F&& f) {
  CatalogueEvents::each(f);
}

}  // namespace tarv::protocol
