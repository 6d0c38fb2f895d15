// The run modes of tarv-core. Each command word maps to one function; a mode
// built elsewhere joins with one row here.

#include <cstdio>

#include "invocation.hpp"
#include "tarv/holder/run.hpp"
#include "tarv/platform/private_files.hpp"
#include "tarv/server/client_commands.hpp"
#include "tarv/server/serve.hpp"

namespace tarv::core_main {

namespace {

ModeResult help(const Invocation&) {
  std::fwrite(usage_text.data(), 1, usage_text.size(), stdout);
  std::fflush(stdout);
  return {};
}

ModeResult serve(const Invocation& inv) {
  if (auto log = option(inv.args, "--log")) {
    if (auto r = platform::redirect_output(*log); !r) return r;
  }
  return server::serve(inv.data_dir);
}

[[noreturn]] ModeResult connect(const Invocation& inv) { server::bridge(inv.data_dir); }

ModeResult client(const Invocation& inv) { return server::client_command(inv.args, inv.data_dir); }

constexpr RunMode table[] = {
    {"help", help},
    {"-h", help},
    {"--help", help},
    {"serve", serve},
    {"connect", connect},
    {"list", client},
    {"open", client},
    {"read", client},
    {"stop", client},
    {"receipt", client},
    {"rpc", client},
    {"holder", [](const Invocation& inv) -> ModeResult { holder::holder_main(inv.args); }},
};

}  // namespace

std::span<const RunMode> run_modes() { return table; }

}  // namespace tarv::core_main
