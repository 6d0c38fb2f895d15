#pragma once
// The updater's one state per process and every step that changes it: the
// start at launch, the phase gate of a check, its progress and outcome, the
// automatic-check switch, the restart request and the hand-over at quit.
// It knows no UI: the desktop keeps the one Updater on its main thread,
// wakes it from a timer (`check_due`), runs `run_pipeline` on a background
// thread between `begin_check` and `finish`, and redraws after each step.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tarv/platform/detached.hpp"
#include "tarv/update/feed.hpp"
#include "tarv/update/install.hpp"
#include "tarv/update/pipeline.hpp"
#include "tarv/update/prefs.hpp"

namespace tarv::updates {

using Clock = std::chrono::system_clock;
using Time = Clock::time_point;

// The phases, in the order the settings window knows them.
struct Unavailable {
  std::string reason;
  friend bool operator==(const Unavailable&, const Unavailable&) = default;
};
struct Idle {
  friend bool operator==(const Idle&, const Idle&) = default;
};
struct Checking {
  friend bool operator==(const Checking&, const Checking&) = default;
};
struct UpToDate {
  friend bool operator==(const UpToDate&, const UpToDate&) = default;
};
struct Downloading {
  std::string version;
  friend bool operator==(const Downloading&, const Downloading&) = default;
};
struct Failed {
  std::string text;
  friend bool operator==(const Failed&, const Failed&) = default;
};
using Phase = std::variant<Unavailable, Idle, Checking, UpToDate, Downloading, Ready, Failed>;

struct State {
  std::filesystem::path data_dir;
  std::filesystem::path cache_dir;  // the staging root
  std::optional<std::vector<std::string>> installed_notes;
  std::optional<Install> install;
  Phase phase;
  std::optional<Time> checked_at;
  std::optional<Time> due;
  std::uint64_t failures = 0;
  bool automatic = true;
  bool restart = false;
};

// The first automatic check comes this long after start; the desktop's
// timer then wakes the updater at the interval.
inline constexpr std::chrono::seconds kFirstCheckDelay{8};
inline constexpr std::chrono::seconds kWakeInterval{60};
inline constexpr std::chrono::seconds kAfterSuccess{6 * 60 * 60};
// 5, 15, then 60 minutes after the first, second and later failures in a row.
std::chrono::seconds retry_after(std::uint64_t failures);

// The staging root: "<cache>/TARV-Velm/updates" where <cache> is
// XDG_CACHE_HOME when absolute, else ~/.cache; under the temporary folder
// when HOME is unset or relative.
std::filesystem::path default_cache_dir();

struct StartInputs {
  std::filesystem::path data_dir;
  std::filesystem::path cache_dir;
  std::string own_version;
  std::optional<std::filesystem::path> executable;  // nothing when unknown
  Time now;
  // The preferences as the caller already read them; nothing: read from
  // the data directory here.
  std::optional<Prefs> prefs{};
};

class Updater {
 public:
  static Updater start(const StartInputs& in);

  const State& state() const { return state_; }
  const std::string& own_version() const { return own_version_; }

  // Whether the timer's wake-up should start a check now.
  bool check_due(Time now) const;
  // The phase gate: nothing while unavailable or busy; otherwise the phase
  // becomes Checking and the pipeline's inputs are returned (its progress
  // callback is left to the caller, which hands it back to `progress` on
  // the main thread).
  std::optional<PipelineInputs> begin_check(const update::Feed& feed);
  // The pipeline's one progress message: Checking becomes Downloading.
  void progress(const std::string& version);
  // Applies a finished pipeline's outcome.
  void finish(const update::Result<Found>& outcome, Time now);

  void set_auto(bool value, Time now);
  std::optional<std::string> ready_version() const;
  void request_restart() { state_.restart = true; }

  // At quit, with a staged release and a known installation: proves the
  // staged folder again and starts the hand-over. Failures are one line on
  // standard error and leave everything in place.
  std::optional<platform::DetachedChild> on_quit(Time now);

 private:
  State state_;
  std::string own_version_;
};

// One whole check on the calling thread, for callers without an event loop
// (the developer tool): the gate, the pipeline and the outcome.
void check_blocking(Updater& updater, const update::Feed& feed);

}  // namespace tarv::updates
