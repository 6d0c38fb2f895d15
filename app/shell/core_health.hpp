#pragma once
// The service's report on itself ("core.status") read by the window: the
// warning an outdated or moved service earns, and whether the window
// switches to a fresh service on its own instead.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/settings_file.hpp"
#include "tarv/protocol/session_queries.hpp"

namespace tarv::app::health {

inline constexpr std::string_view switched_text = "已自动切换后台服务到当前安装副本。";

// The sentence for an unhealthy service, or none for a healthy one.
std::optional<std::string> warning(const protocol::CoreStatusResult& status);

struct Inputs {
  bool allow_switch = false;  // the caller permits an automatic switch
  std::optional<std::uint64_t> warned_generation;
  std::uint64_t generation = 0;
  // The connection an automatic switch made: it does not switch again,
  // so a fresh service that still reports itself outdated cannot loop.
  std::optional<std::uint64_t> switched_generation;
  bool service_busy = false;            // a restart, switch or quit runs
  bool status_reads_as_success = true;  // empty, or a success notice
};

struct Decision {
  bool switch_service = false;
  std::optional<std::string> show;  // a warning notice to show
  // Files the service set aside: said by the window's set-aside notice,
  // which waits for a free status line instead of dropping them.
  std::vector<settings_file::SetAside> set_aside;
  bool mark_warned = false;  // this generation has had its turn
};

Decision decide(const protocol::CoreStatusResult& status, const Inputs& in);

}  // namespace tarv::app::health
