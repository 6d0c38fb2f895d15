#pragma once
// Link resolution and hover labels: candidate links (see link_targets.hpp)
// checked against the file system and worded for the hover.
//
// Checking a path reads metadata and canonical paths, which may hang on a
// stale network mount, so the checks never run on the UI thread: the view
// keeps a `LinkChecks` cache on the UI thread, asks it for the hover of a
// list of hits, and when it answers with paths still to check, runs
// `run_checks` on a background thread (`Executor::blocking`) and hands the
// answers back with `store`. A check that does not answer within the time
// limit counts as not resolving, so the hover never waits on it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "terminal/link_text.hpp"

namespace tarv::app::terminal::links {

struct UrlLink {
  std::string url;
  friend bool operator==(const UrlLink&, const UrlLink&) = default;
};
struct LocalLink {
  std::string path;                   // canonical
  std::optional<std::uint32_t> line;  // never for a folder
  bool is_dir = false;
  bool in_project = false;  // inside the canonical base folder
  friend bool operator==(const LocalLink&, const LocalLink&) = default;
};
// What a click opens.
using TerminalLink = std::variant<UrlLink, LocalLink>;

// An explicit file link naming a file that is not there.
struct MissingFile {
  std::string path;
  std::optional<std::uint32_t> line;
  friend bool operator==(const MissingFile&, const MissingFile&) = default;
};
using HoveredTarget = std::variant<UrlLink, LocalLink, MissingFile>;

struct HoverChoice {
  std::vector<Span> spans;
  HoveredTarget target;
  bool is_explicit = false;
  friend bool operator==(const HoverChoice&, const HoverChoice&) = default;
};

struct HoveredLink {
  std::vector<Span> spans;
  HoveredTarget target;
  bool is_explicit = false;
  bool needs_modifier = false;  // a plain click would not open it
  friend bool operator==(const HoveredLink&, const HoveredLink&) = default;
};

// The view's folder for relative paths, with its canonical form taken once
// when the folder is set (that takes a file-system call; do it off the UI
// thread or accept it once).
struct BaseFolder {
  std::string path;
  std::string canonical;  // `path` itself when it cannot be canonicalised
};
BaseFolder make_base_folder(std::string path);

// HOME when set and not empty.
std::optional<std::string> home_folder();

// One target checked against the file system (blocking: not on the UI
// thread). URLs come back unchanged; a path resolves to a regular file or
// a folder, following symbolic links; sockets, devices and missing paths
// give none.
std::optional<TerminalLink> resolve_hit_target(const std::optional<BaseFolder>& base,
                                               const Target& target,
                                               const std::optional<std::string>& home);

// The first hit that resolves, else the first explicit missing file that
// asks to be shown; blocking, as resolve_hit_target.
std::optional<HoverChoice> resolve_hover_hits(const std::vector<Hit>& hits,
                                              const std::optional<BaseFolder>& base,
                                              const std::optional<std::string>& home);

// "~/a" style label of a local path: relative to the base folder when
// inside it, "/" after folders, ":line" after files with a line.
std::string format_local_label(std::string_view path, std::optional<std::uint32_t> line,
                               bool is_dir, bool in_project, const std::optional<BaseFolder>& base,
                               const std::optional<std::string>& home);

// Up to 64 characters unchanged; longer: the first 21, "…", the last 42.
std::string shorten_middle(std::string_view text);

// The hover's label and the hint of what a click does.
std::pair<std::string, std::string> link_hint_parts(const HoveredLink& hover,
                                                    const std::optional<BaseFolder>& base,
                                                    const std::optional<std::string>& home);

// The program and arguments that open a URL from program output: only
// http, https and mailto, handed to the desktop's opener as one argument
// (no shell). None for anything else.
std::optional<std::vector<std::string>> url_opener_argv(std::string_view url);
// The same for a URL of another scheme, to be used only after the user
// agreed (see `askable_link`); none for what may not be opened at all.
std::optional<std::vector<std::string>> asked_url_opener_argv(std::string_view url);

// One path to check off the UI thread, and its answer.
struct PathCheck {
  std::string path;
  std::optional<BaseFolder> base;
  std::optional<std::string> home;
};
struct CheckAnswer {
  PathCheck check;
  std::optional<LocalLink> link;  // without a line; none when it does not resolve
};

// Runs the checks (blocking; on a background thread).
std::vector<CheckAnswer> run_checks(std::vector<PathCheck> checks);

// The UI thread's cache of path checks.
class LinkChecks {
 public:
  using Clock = std::chrono::steady_clock;
  explicit LinkChecks(std::chrono::milliseconds time_limit = std::chrono::milliseconds(1500),
                      std::chrono::milliseconds keep = std::chrono::milliseconds(3000))
      : limit_(time_limit), keep_(keep) {}

  struct Answer {
    // Settled: `choice` is the hover (or none). Otherwise `to_check` lists
    // paths to check before the hover can be known; ask again after `store`.
    bool settled = false;
    std::optional<HoverChoice> choice;
    std::vector<PathCheck> to_check;
  };

  // The hover for the hits from cached checks; paths not yet asked for are
  // returned in `to_check` and marked as in flight from `now`. A check in
  // flight longer than the time limit counts as not resolving.
  Answer hover(const std::vector<Hit>& hits, const std::optional<BaseFolder>& base,
               const std::optional<std::string>& home, Clock::time_point now);

  // Answers of a finished run; answers to checks that timed out are kept
  // too (they are true, only late).
  void store(const std::vector<CheckAnswer>& answers, Clock::time_point now);

  void clear() { entries_.clear(); }

 private:
  struct Entry {
    Clock::time_point at;
    bool done = false;
    std::optional<LocalLink> link;
  };
  static std::string key(const PathCheck& c);
  std::chrono::milliseconds limit_, keep_;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace tarv::app::terminal::links
