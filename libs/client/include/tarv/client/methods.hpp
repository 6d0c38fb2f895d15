#pragma once
// The service methods the desktop calls, by name in the client's namespace.
// The descriptors themselves (method name, params and result records) are
// the protocol library's, the same ones its method table is made from.

#include <string_view>

#include "tarv/protocol/agent_status.hpp"
#include "tarv/protocol/change_list.hpp"
#include "tarv/protocol/files.hpp"
#include "tarv/protocol/integration.hpp"
#include "tarv/protocol/launcher.hpp"
#include "tarv/protocol/method_catalogue.hpp"
#include "tarv/protocol/navigation.hpp"
#include "tarv/protocol/open_external.hpp"
#include "tarv/protocol/permissions.hpp"
#include "tarv/protocol/phone_link.hpp"
#include "tarv/protocol/presence.hpp"
#include "tarv/protocol/rpc_envelope.hpp"
#include "tarv/protocol/session_operations.hpp"
#include "tarv/protocol/session_queries.hpp"
#include "tarv/protocol/settings.hpp"
#include "tarv/protocol/terminal_attach.hpp"
#include "tarv/protocol/workspace.hpp"

namespace tarv::client {

using protocol::AgentCheck;
using protocol::ArchivedList;
using protocol::AttentionAck;
using protocol::ChangesDiff;
using protocol::ChangesList;
using protocol::CoreShutdown;
using protocol::CoreStatus;
using protocol::DesktopNavigationAck;
using protocol::DesktopNavigationPending;
using protocol::DesktopPresence;
using protocol::DesktopWatch;
using protocol::FilesFind;
using protocol::FilesList;
using protocol::FilesOpenExternal;
using protocol::FilesRead;
using protocol::FilesSearch;
using protocol::FilesUnwatch;
using protocol::FilesWatch;
using protocol::FilesWrite;
using protocol::IntegrationDiagnose;
using protocol::IntegrationEnable;
using protocol::IntegrationList;
using protocol::LauncherCliPath;
using protocol::LauncherList;
using protocol::LauncherRemove;
using protocol::LauncherUpsert;
using protocol::LauncherVisibility;
using protocol::NotificationLastFailure;
using protocol::NotificationPermission;
using protocol::NotificationTest;
using protocol::OperationGet;
using protocol::RecoveryPlanGet;
using protocol::RemoteDevices;
using protocol::RemotePairAnswer;
using protocol::RemotePairBegin;
using protocol::RemotePushTest;
using protocol::RemoteRevoke;
using protocol::SessionArchive;
using protocol::SessionArchiveEnded;
using protocol::SessionFolderList;
using protocol::SessionGet;
using protocol::SessionOpen;
using protocol::SessionOrganize;
using protocol::SessionRead;
using protocol::SessionRemove;
using protocol::SessionRename;
using protocol::SessionReorder;
using protocol::SessionRestart;
using protocol::SessionRestore;
using protocol::SessionSearch;
using protocol::SessionStop;
using protocol::SessionUnarchive;
using protocol::SettingsGet;
using protocol::SettingsUpdate;
using protocol::SystemPermissions;
using protocol::TerminalAttach;
using protocol::WorkspaceList;
using protocol::WorkspaceRemove;
using protocol::WorkspaceReorder;
using protocol::WorkspaceUpsert;
using protocol::WorktreeAdopt;
using protocol::WorktreeCreate;
using protocol::WorktreeForeign;
using protocol::WorktreeInspect;
using protocol::WorktreeRemove;

}  // namespace tarv::client
