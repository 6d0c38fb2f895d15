// tarv-update-check: runs one update check and the hand-over at quit the
// way the desktop does, for developers and the end-to-end tests, without a
// window. It acts as the desktop installed at --program would:
//
//   tarv-update-check --program ~/.local/opt/tarv/bin/tarv --data-dir DIR
//                     [--cache-dir DIR] [--current-version X.Y.Z] [--restart]
//                     [--no-hand-over]
//
// The feed, its key and an extra trusted certificate come from the
// environment (TARV_UPDATE_FEED_URL, TARV_UPDATE_PUBLIC_KEY,
// TARV_UPDATE_CA_FILE) or the built-in values. One line on standard output
// names the phase the check ended in; with a staged release the hand-over
// starts as this program exits. The version of a real desktop is its own;
// here it is the installed release's, so an older release folder can be
// driven by a newer build of this tool.

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "tarv/update/release_info.hpp"
#include "tarv/update/updater.hpp"
#include "tarv/version.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tarv::updates;

struct Args {
  std::optional<fs::path> program;
  std::optional<fs::path> data_dir;
  std::optional<fs::path> cache_dir;
  std::optional<std::string> current_version;
  bool restart = false;
  bool hand_over = true;
};

int usage() {
  std::fprintf(stderr,
               "usage: tarv-update-check --program PATH --data-dir DIR [--cache-dir DIR]\n"
               "                         [--current-version X.Y.Z] [--restart] [--no-hand-over]\n");
  return 2;
}

std::string describe(const Phase& phase) {
  struct {
    std::string operator()(const Unavailable& p) const { return "unavailable " + p.reason; }
    std::string operator()(const Idle&) const { return "idle"; }
    std::string operator()(const Checking&) const { return "checking"; }
    std::string operator()(const UpToDate&) const { return "up-to-date"; }
    std::string operator()(const Downloading& p) const { return "downloading " + p.version; }
    std::string operator()(const Ready& p) const { return "ready " + p.version; }
    std::string operator()(const Failed& p) const { return "failed " + p.text; }
  } visit;
  return std::visit(visit, phase);
}

}  // namespace

int main(int argc, char** argv) {
  Args a;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--program" && has_value) {
      a.program = argv[++i];
    } else if (arg == "--data-dir" && has_value) {
      a.data_dir = argv[++i];
    } else if (arg == "--cache-dir" && has_value) {
      a.cache_dir = argv[++i];
    } else if (arg == "--current-version" && has_value) {
      a.current_version = argv[++i];
    } else if (arg == "--restart") {
      a.restart = true;
    } else if (arg == "--no-hand-over") {
      a.hand_over = false;
    } else {
      return usage();
    }
  }
  if (!a.program || !a.data_dir) return usage();

  std::string version(tarv::version);
  if (a.current_version) {
    version = *a.current_version;
  } else if (auto info = tarv::update::read_release(a.program->parent_path().parent_path())) {
    version = info->version;
  }
  Updater updater = Updater::start(
      {*a.data_dir, a.cache_dir.value_or(default_cache_dir()), version, *a.program, Clock::now()});
  check_blocking(updater, tarv::update::feed_from_environment());
  std::printf("phase: %s\n", describe(updater.state().phase).c_str());
  std::fflush(stdout);
  if (a.restart) updater.request_restart();
  if (a.hand_over && updater.on_quit(Clock::now())) std::printf("hand-over: started\n");
  const bool failed = std::holds_alternative<Failed>(updater.state().phase) ||
                      std::holds_alternative<Unavailable>(updater.state().phase);
  return failed ? 1 : 0;
}
