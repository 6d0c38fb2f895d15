/*
 * Holds the updater's state and moves it through its phases, from idle through checking and
 * downloading to ready, up to date or failed. The network work happens elsewhere: begin_check
 * hands out the inputs for run_pipeline, progress and finish bring its news back, and on_quit
 * starts the installation of a ready version. finish also sets the time of the next check from the
 * number of failures in a row. Settings are loaded again before each change, so that the other
 * value in the file survives.
 */
#include "tarv/update/updater.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tarv/platform/unique_fd.hpp"
#include "tarv/update/failure.hpp"
#include "tarv/update/hand_over.hpp"
#include "tarv/update/prefs.hpp"

namespace tarv::updates {

namespace fs = std::filesystem;

// The wait grows with failures in a row: 5 minutes, 15 minutes, then 60 from the third on.
std::chrono::seconds retry_after(std::uint64_t failures) {
  using namespace std::chrono_literals;
  if (failures == 0) return kAfterSuccess;
  if (failures == 1) return 5min;
  if (failures == 2) return 15min;
  return 60min;
}

fs::path default_cache_dir() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // A relative value is ignored, as the XDG rules ask; it would otherwise depend on the working
  // directory.
  if (xdg != nullptr && *xdg == '/') return fs::path(xdg) / "TARV-Velm" / "updates";
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home == '/') return fs::path(home) / ".cache" / "TARV-Velm" / "updates";
  std::error_code ec;
  return fs::temp_directory_path(ec) / "TARV-Velm" / "updates";
}

Updater Updater::start(const StartInputs& in) {
  Updater u;
  u.own_version_ = in.own_version;
  State& s = u.state_;
  s.data_dir = in.data_dir;
  s.cache_dir = in.cache_dir;

  Prefs prefs = in.prefs ? *in.prefs : load_prefs(in.data_dir);
  // The pending version is the one now running, so its installation succeeded. Its notes move into
  // the state, and the entry is cleared so that later starts do not present them again.
  if (prefs.pending && prefs.pending->version == in.own_version) {
    s.installed_notes = std::move(prefs.pending->notes);
    prefs.pending.reset();
    save_prefs(in.data_dir, prefs);
  }

  if (!in.executable) {
    s.phase = Unavailable{std::string(platform::updates::kRefuseBroken)};
  } else {
    std::error_code ec;
    // Resolving links lets locate judge the real folder and not that of a link to the program. If
    // this fails, the path is used as given.
    fs::path exe = fs::canonical(*in.executable, ec);
    if (ec) exe = *in.executable;
    auto located = platform::updates::locate(exe);
    if (located) {
      s.install = std::move(*located);
      s.phase = Idle{};
    } else {
      s.phase = Unavailable{located.error()};
    }
  }
  s.due = in.now + kFirstCheckDelay;
  s.automatic = prefs.automatic;
  return u;
}

// An installation that cannot be replaced has no install value, so it is not checked even though
// start sets a due time for it.
bool Updater::check_due(Time now) const {
  return state_.install && state_.automatic && state_.due && now >= *state_.due;
}

// Returns the inputs for one check and enters Checking, or nothing while a check is running or
// updates are unavailable. A result must be followed by finish, or the phase stays busy and blocks
// later checks.
std::optional<PipelineInputs> Updater::begin_check(const update::Feed& feed) {
  const Phase& p = state_.phase;
  if (std::holds_alternative<Unavailable>(p) || std::holds_alternative<Checking>(p) ||
      std::holds_alternative<Downloading>(p))
    return std::nullopt;
  state_.phase = Checking{};
  PipelineInputs in;
  in.platform = state_.install ? state_.install->platform : std::string();
  in.cache_dir = state_.cache_dir;
  in.feed = feed;
  in.current_version = own_version_;
  return in;
}

void Updater::progress(const std::string& version) {
  // News that arrives outside Checking is ignored, so a late message cannot overwrite a finished
  // outcome.
  if (std::holds_alternative<Checking>(state_.phase)) state_.phase = Downloading{version};
}

void Updater::finish(const update::Result<Found>& outcome, Time now) {
  state_.checked_at = now;
  if (!outcome) {
    std::fprintf(stderr, "tarv: update check failed: %s\n", outcome.error().chain().c_str());
    ++state_.failures;
    state_.phase = Failed{failure(outcome.error())};
  } else if (std::holds_alternative<Current>(*outcome)) {
    state_.failures = 0;
    state_.phase = UpToDate{};
  } else {
    const Ready& ready = std::get<Ready>(*outcome);
    state_.failures = 0;
    Prefs prefs = load_prefs(state_.data_dir);
    // The notes are stored now because the new version reads them back in start, after the
    // replacement.
    prefs.pending = Pending{ready.version, ready.notes};
    save_prefs(state_.data_dir, prefs);
    state_.phase = ready;
  }
  // The counter is already updated here: a first failure makes it 1 and the next check comes 5
  // minutes later.
  state_.due = now + retry_after(state_.failures);
}

void Updater::set_auto(bool value, Time now) {
  state_.automatic = value;
  Prefs prefs = load_prefs(state_.data_dir);
  prefs.automatic = value;
  save_prefs(state_.data_dir, prefs);
  // Switching on makes a check due at once; switching off leaves the due time, which check_due
  // then ignores.
  if (value) state_.due = now;
}

std::optional<std::string> Updater::ready_version() const {
  if (const auto* r = std::get_if<Ready>(&state_.phase)) return r->version;
  return std::nullopt;
}

// Starts the hand-over process when a version is ready, and returns nothing when there is none or
// a step fails. Failures go to stderr and do not stop the program from quitting.
std::optional<platform::DetachedChild> Updater::on_quit(Time now) {
  const auto* ready = std::get_if<Ready>(&state_.phase);
  if (ready == nullptr || !state_.install) return std::nullopt;
  const auto said = [](const std::string& why) {
    std::fprintf(stderr, "tarv: update hand-over did not start: %s\n", why.c_str());
  };
  // The staged folder may have changed since it was accepted.
  if (auto ok = accept(ready->app, ready->version, state_.install->platform); !ok) {
    said(ok.error().chain());
    return std::nullopt;
  }
  const long long secs =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  // The backup goes under "previous" in the cache folder, with a name made from the running
  // version and the current time in seconds.
  const fs::path backup = platform::updates::backup_dir(state_.cache_dir) /
                          platform::updates::backup_name(own_version_, secs);
  const fs::path log_path = state_.cache_dir / "install.log";
  // O_TRUNC empties the log, so it holds the latest hand-over alone.
  platform::UniqueFd log(
      ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (!log) {
    said(platform::last_system_error().chain());
    return std::nullopt;
  }
  auto child = platform::updates::spawn_hand_over(::getpid(), ready->app, state_.install->app,
                                                  backup, state_.restart, log.get());
  if (!child) {
    said(child.error().chain());
    return std::nullopt;
  }
  return std::move(*child);
}

// Runs one whole check on the calling thread, and does nothing if begin_check declines.
void check_blocking(Updater& updater, const update::Feed& feed) {
  auto in = updater.begin_check(feed);
  if (!in) return;
  std::optional<std::string> announced;
  in->progress = [&](const std::string& v) { announced = v; };
  auto outcome = run_pipeline(*in);
  // The one message arrives before the outcome, as it would through a
  // channel on the main thread.
  if (announced) updater.progress(*announced);
  updater.finish(outcome, Clock::now());
}

}  // namespace tarv::updates
