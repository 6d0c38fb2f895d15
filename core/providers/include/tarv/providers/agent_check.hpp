#pragma once
// "agent.check": for each agent, is its program installed, which version,
// is the user logged in, and how to install it or log in. The vendors'
// install commands are only shown to the user; the service never runs them.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tarv/protocol/agent_status.hpp"
#include "tarv/protocol/launcher.hpp"
#include "tarv/providers/agent.hpp"
#include "tarv/providers/execution_environment.hpp"
#include "tarv/providers/result.hpp"

namespace tarv::providers {

struct CheckOutput {
  std::string out;
  std::string err;
  bool exited = false;
  std::uint8_t code = 0;
};

inline constexpr std::size_t kCheckStreamLimit = 65536;

// Runs a probe with the probed environment, NO_COLOR and without the
// launch variables, in its own process group, killed at the time limit;
// each stream keeps its first `stream_limit` bytes.
Result<CheckOutput> run(const std::filesystem::path& program, const std::vector<std::string>& args,
                        std::chrono::seconds limit, ExecutionEnvironment* environment = nullptr,
                        std::size_t stream_limit = kCheckStreamLimit);
std::optional<std::string> first_line(std::string_view a, std::string_view b);
std::string failed(const CheckOutput& output);
std::string problem(std::string_view error);
std::vector<std::string> applicable_version_notes(std::string_view provider,
                                                  const std::array<std::uint64_t, 3>& v);

protocol::AgentStatus check(const Agent& agent, std::string title,
                            const std::optional<std::filesystem::path>& program,
                            ExecutionEnvironment* environment = nullptr);

// One check at a time: a second call while one runs fails with
// "agent_check_busy"; the flag is cleared on every way out.
// The launcher as the user stored it (with a pinned CLI path), when it
// differs from the catalogue's.
using StoredLauncher =
    std::function<std::optional<protocol::LauncherDefinition>(std::string_view id)>;

class AgentChecker {
 public:
  // `stored` gives each agent launcher's pinned path: the check runs that
  // program and reports the path with what is wrong with it, if anything.
  Result<protocol::AgentCheckResult> check_all(bool refresh_environment,
                                               ExecutionEnvironment* environment,
                                               const StoredLauncher& stored = {});

 private:
  std::atomic<bool> running_{false};
};

}  // namespace tarv::providers
