/*
 * Keeps the state that a running service's tasks share: the reported desktop theme, the launches
 * being started, the sessions being restarted, the open connections and the queue of terminal
 * reports. The theme, the two id sets and the connections each have their own mutex, and no method
 * here holds two of them at once. Callbacks are taken out of their maps under the lock and run
 * after it is released, so they may call back into `Core`. An id is claimed through a guard object
 * whose destructor gives it back, so the guard's lifetime is the length of the claim.
 */
#include "service/core.hpp"

#include "tarv/display/palette.hpp"
#include "tarv/providers/codex_launch_option.hpp"

#include <sodium.h>

#include <boost/asio/post.hpp>

#include <chrono>
#include <limits>
#include <vector>

namespace tarv::server {

// Sixteen random bytes, of which two carry fixed bits: the high nibble of byte 6 becomes 4 (0xab
// turns into 0x4b) and the top two bits of byte 8 become 10 (0xff turns into 0xbf). Hyphens go in
// before bytes 4, 6, 8 and 10, which gives groups of 8-4-4-4-12 digits, 36 characters in all.
std::string new_uuid() {
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 15];
  }
  return out;
}

std::int64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? std::numeric_limits<std::int64_t>::max() : ms;
}

// A moved-from guard has a null `core_` and erases nothing, so the id is released once, by the
// last holder. The destructor takes `starting_mutex_`, which is not recursive: a live guard must
// not be dropped while that mutex is held.
Starting::~Starting() {
  if (!core_) return;
  std::lock_guard lock(core_->starting_mutex_);
  core_->starting_.erase(launch_id_);
}

RestartingSession::~RestartingSession() {
  if (!core_) return;
  std::lock_guard lock(core_->restarting_mutex_);
  core_->restarting_.erase(session_id_);
}

Core::Core(std::filesystem::path dir, Services s, std::optional<protocol::CoreBuild> b,
           std::shared_ptr<repository::Repository> repo, std::shared_ptr<SessionRuntime> rt,
           boost::asio::any_io_executor ex, boost::asio::thread_pool& pool, BlockingLanes l)
    : data_dir(std::move(dir)),
      instance_id(new_uuid()),
      services(std::move(s)),
      build(std::move(b)),
      repository(std::move(repo)),
      runtime(std::move(rt)),
      executor(ex),
      blocking(pool),
      lanes(l),
      shutdown(ex),
      first_scan_done(ex),
      codex_options(std::make_shared<providers::CodexOptions>()) {
  if (runtime) runtime->report_into(reports_);
}

namespace {

// Folds the aliases, so "light" and "paper" count as the same theme. The match is exact and
// case-sensitive.
std::optional<std::string_view> canonical_theme(std::string_view word) {
  if (word == "paper" || word == "light") return "paper";
  if (word == "graphite" || word == "dark") return "graphite";
  if (word == "black") return "black";
  return std::nullopt;
}

}  // namespace

bool Core::set_desktop_theme(std::string_view word) {
  auto canonical = canonical_theme(word);
  if (!canonical) return false;
  std::vector<std::function<void()>> watches;
  {
    std::lock_guard lock(theme_mutex_);
    // Compares canonical names: "dark" after "graphite" is no change, so it neither raises the
    // version nor wakes a watcher.
    if (theme_ && *theme_ == *canonical) return false;
    theme_ = std::string(*canonical);
    ++theme_version_;
    // The wakes are copied because one of them may call `watch_theme` or `unwatch_theme`, which
    // would deadlock under this lock. A copied wake can still run just after its token was given
    // back on another thread, so it must tolerate a late call.
    for (const auto& [token, wake] : theme_watches_) watches.push_back(wake);
  }
  for (const auto& wake : watches) wake();
  // The live terminals follow on the blocking pool: a holder slow to take
  // its frame never holds up the caller.
  if (runtime)
    boost::asio::post(blocking,
                      [r = runtime, colours = theme_facts(*canonical)] { r->show_theme(colours); });
  return true;
}

// A reported theme wins over the stored preference. With neither, or with a preference other than
// "light" or "black", the result is graphite.
std::string Core::resolved_desktop_theme() const {
  {
    std::lock_guard lock(theme_mutex_);
    if (theme_) return *theme_;
  }
  std::optional<std::string> pref;
  if (services.preferences) pref = services.preferences->terminal_theme();
  if (pref == "light") return "paper";
  if (pref == "black") return "black";
  return "graphite";
}

protocol::DisplayFacts Core::launch_facts() const { return theme_facts(resolved_desktop_theme()); }

protocol::DisplayFacts theme_facts(std::string_view name) {
  // The argument of `value_or` is evaluated on every call, even when `name` is found, so the
  // palette must always have a "graphite" entry.
  const auto theme = display::canonical_theme(name).value_or(*display::canonical_theme("graphite"));
  protocol::DisplayFacts f;
  f.cell_width = 10;
  f.cell_height = 20;
  f.foreground = {theme.foreground.r, theme.foreground.g, theme.foreground.b};
  f.background = {theme.background.r, theme.background.g, theme.background.b};
  return f;
}

std::uint64_t Core::watch_theme(std::function<void()> wake) {
  std::lock_guard lock(theme_mutex_);
  const std::uint64_t token = next_theme_watch_++;
  theme_watches_.emplace(token, std::move(wake));
  return token;
}

void Core::unwatch_theme(std::uint64_t token) {
  std::lock_guard lock(theme_mutex_);
  theme_watches_.erase(token);
}

std::uint64_t Core::theme_version() const {
  std::lock_guard lock(theme_mutex_);
  return theme_version_;
}

// The insert is both test and claim under one lock, so of two callers racing with the same id just
// one gets a guard and the other gets nullopt.
std::optional<Starting> Core::try_enter_starting(const std::string& launch_id) {
  std::lock_guard lock(starting_mutex_);
  if (!starting_.insert(launch_id).second) return std::nullopt;
  return std::optional<Starting>(std::in_place, *this, launch_id);
}

bool Core::is_starting(const std::string& launch_id) const {
  std::lock_guard lock(starting_mutex_);
  return starting_.contains(launch_id);
}

std::optional<RestartingSession> Core::try_claim_restart(const std::string& session_id) {
  std::lock_guard lock(restarting_mutex_);
  if (!restarting_.insert(session_id).second) return std::nullopt;
  return std::optional<RestartingSession>(std::in_place, *this, session_id);
}

bool Core::is_restarting_session(const std::string& session_id) const {
  std::lock_guard lock(restarting_mutex_);
  return restarting_.contains(session_id);
}

std::uint64_t Core::add_connection(std::function<void()> close) {
  std::lock_guard lock(connections_mutex_);
  const std::uint64_t token = next_connection_++;
  connections_.emplace(token, std::move(close));
  return token;
}

void Core::remove_connection(std::uint64_t token) {
  std::lock_guard lock(connections_mutex_);
  connections_.erase(token);
}

void Core::close_connections() {
  std::map<std::uint64_t, std::function<void()>> open;
  {
    std::lock_guard lock(connections_mutex_);
    // Swapping empties the shared map, so a closer that calls `remove_connection` neither
    // deadlocks nor disturbs the loop below; its erase simply finds nothing. A connection added
    // after the swap is not closed by this call.
    open.swap(connections_);
  }
  for (auto& [token, close] : open) close();
}

void Core::push_report(ProgramReportRead report) { reports_->push(std::move(report)); }

std::deque<ProgramReportRead> Core::take_reports() { return reports_->take(); }
void Core::on_report_queued(std::function<void()> wake) { reports_->on_queued(std::move(wake)); }

}  // namespace tarv::server
