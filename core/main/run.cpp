#include <algorithm>

#include "invocation.hpp"
#include "tarv/platform/own_executable.hpp"
#include "tarv/protocol/paths.hpp"

namespace tarv::core_main {

const std::string_view usage_text =
    "TARV core\n"
    "  serve [--data-dir DIR]\n"
    "  connect [--data-dir DIR]  (stdio framed bridge)\n"
    "  list [--data-dir DIR]\n"
    "  open [--data-dir DIR] --cwd DIR -- EXECUTABLE [ARGS...]\n"
    "  read LAUNCH_ID [--data-dir DIR]\n"
    "  stop LAUNCH_ID [--data-dir DIR]\n"
    "  receipt REQUEST_ID [--caller ID] [--data-dir DIR]\n"
    "  rpc METHOD [JSON] [--data-dir DIR]\n";

std::optional<std::string> option(std::span<const std::string> args, std::string_view name) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == name) return args[i + 1];
  return std::nullopt;
}

namespace {

const RunMode* find_mode(std::string_view command) {
  for (const auto& mode : run_modes())
    if (mode.command == command) return &mode;
  return nullptr;
}

bool is_hook_emitter_name(const std::filesystem::path& executable) {
  const std::string stem = executable.stem().string();
  constexpr std::string_view name = "tarvhookemitter";
  return std::ranges::equal(stem, name, [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

}  // namespace

bool invoked_as_hook_emitter(std::string_view argv0) {
  // The agents' hooks run a hard link to this executable named
  // TARVHookEmitter; /proc/self/exe keeps a hard link's name. A symbolic
  // link's name shows only in argv[0].
  auto executable = platform::own_executable();
  return (executable && is_hook_emitter_name(*executable)) ||
         is_hook_emitter_name(std::filesystem::path(argv0));
}

ModeResult run(std::string_view argv0, std::vector<std::string> args,
               providers::ExecutionEnvironment* environment, platform::MainLoop* main_loop) {
  if (invoked_as_hook_emitter(argv0)) {
    if (const RunMode* emitter = find_mode("hook-emitter"))
      (void)emitter->run(Invocation{args, {}});
    return {};
  }
  if (args.empty()) args.push_back("help");
  Invocation inv{std::move(args), {}, environment, main_loop};
  // Arguments after "--" belong to the program "open" starts; a
  // "--data-dir" among them must not send the request to another service.
  const auto separator = std::find(inv.args.begin(), inv.args.end(), "--");
  const std::span<const std::string> own(inv.args.begin(), separator);
  if (auto dir = option(own, "--data-dir"))
    inv.data_dir = *dir;
  else
    inv.data_dir = protocol::data_dir();
  const RunMode* mode = find_mode(inv.args.front());
  if (!mode)
    return std::unexpected(platform::Error("unknown command " + inv.args.front() + "; use --help"));
  return mode->run(inv);
}

}  // namespace tarv::core_main
