#include "tarv/protocol/stored_params.hpp"

#include <array>
#include <utility>

#include "tarv/protocol/agent_status.hpp"
#include "tarv/protocol/handoff.hpp"
#include "tarv/protocol/integration.hpp"
#include "tarv/protocol/launcher.hpp"
#include "tarv/protocol/session_operations.hpp"
#include "tarv/protocol/workspace.hpp"

namespace tarv::protocol {

namespace {

using Check = std::optional<json::Error> (*)(const json::Value&);

template <class Record>
std::optional<json::Error> reads_as(const json::Value& params) {
  auto r = json::from_value<Record>(params);
  if (!r) return std::move(r.error());
  return std::nullopt;
}

struct Row {
  std::string_view method;
  Check check;
};

constexpr std::array rows{
    Row{"session.read", reads_as<InteractionParams>},
    Row{"session.open", reads_as<OpenParams>},
    Row{"session.stop", reads_as<StopTarget>},
    Row{"attention.ack", reads_as<InteractionParams>},
    Row{"session.rename", reads_as<RenameParams>},
    Row{"session.remove", reads_as<RemoveParams>},
    Row{"worktree.adopt", reads_as<WorktreeAdoptParams>},
    Row{"handoff.commit", reads_as<HandoffCommitParams>},
    Row{"session.archive", reads_as<ArchiveParams>},
    Row{"session.reorder", reads_as<SessionOrder>},
    Row{"session.dismiss", reads_as<InteractionParams>},
    Row{"session.restore", reads_as<RecoveryParams>},
    Row{"session.restart", reads_as<RestartParams>},
    Row{"worktree.create", reads_as<WorktreeCreateParams>},
    Row{"worktree.remove", reads_as<WorktreeRemoveParams>},
    Row{"launcher.upsert", reads_as<LauncherUpsertParams>},
    Row{"launcher.remove", reads_as<LauncherRef>},
    Row{"handoff.prepare", reads_as<HandoffPrepareParams>},
    Row{"session.organize", reads_as<OrganizeParams>},
    Row{"workspace.upsert", reads_as<WorkspaceUpsertParams>},
    Row{"workspace.remove", reads_as<WorkspaceRef>},
    Row{"session.unarchive", reads_as<SessionRef>},
    Row{"workspace.reorder", reads_as<WorkspaceOrder>},
    Row{"launcher.cli_path", reads_as<CliPathParams>},
    Row{"integration.enable", reads_as<ConsentParams>},
    Row{"launcher.visibility", reads_as<LauncherShown>},
    Row{"integration.consent", reads_as<ConsentParams>},
    Row{"integration.diagnose", reads_as<DiagnoseParams>},
    Row{"session.archive.ended", reads_as<ArchiveEndedParams>},
    Row{"launcher.windows_proxy", reads_as<WindowsProxyParams>},
};

}  // namespace

StoredParamsCheck read_stored_params(std::string_view method, const json::Value& params) {
  for (const Row& row : rows)
    if (row.method == method) return StoredParamsCheck{true, row.check(params)};
  return {};
}

}  // namespace tarv::protocol
