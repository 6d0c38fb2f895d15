// Change lists and diffs of a turn (from the turn snapshot store) or of the
// git work tree (read-only git: no optional locks, no index refresh).

#include "tarv/files/changes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tarv/files/helper_process.hpp"
#include "tarv/files/workspace_paths.hpp"
#include "tarv/json/json.hpp"
#include "tarv/protocol/refusal.hpp"

namespace tarv::files {

namespace {

using protocol::ChangedFile;
using protocol::ChangeKind;
using protocol::ChangeList;
using protocol::ChangesState;
using protocol::FileDiff;

constexpr auto kGitTimeout = std::chrono::seconds(10);
constexpr std::size_t kOneLine = 4096;
constexpr std::size_t kListing = 16'777'216;
constexpr std::size_t kPatch = 1'048'576;
constexpr std::size_t kBinaryProbe = 8000;
constexpr std::size_t kDiffLines = 5000;
constexpr std::size_t kLineChars = 4000;

enum class GitOutcome { ok, failed, missing };

struct GitRun {
  GitOutcome outcome = GitOutcome::ok;
  std::string out;
};

// git on the user's folder: takes no locks and refreshes no index.
Outcome<GitRun> git(const path& folder, std::vector<std::string> args, std::size_t cap) {
  HelperCommand c{"git",
                  {"-c", "core.quotepath=off", "-c", "core.fsmonitor=false", "-c",
                   "diff.autoRefreshIndex=false", "--no-optional-locks"},
                  folder,
                  {{"GIT_OPTIONAL_LOCKS", "0"}}};
  c.args.insert(c.args.end(), args.begin(), args.end());
  auto run = run_helper(c, kGitTimeout, cap);
  if (!run) {
    if (run.error().kind == HelperFailure::not_found) return GitRun{GitOutcome::missing, {}};
    if (run.error().kind == HelperFailure::timed_out) return fail("git_timed_out");
    return fail("git_failed");
  }
  if (!run->success()) return GitRun{GitOutcome::failed, {}};
  return GitRun{GitOutcome::ok, std::move(run->out)};
}

Outcome<std::string> git_ok(const path& folder, std::vector<std::string> args, std::size_t cap) {
  auto r = git(folder, std::move(args), cap);
  if (!r) return fail(r.error());
  if (r->outcome != GitOutcome::ok) return fail("git_failed");
  return std::move(r->out);
}

Outcome<path> change_workspace(std::string_view cwd) {
  if (cwd.empty() || cwd.front() != '/') return fail("workspace_must_be_absolute");
  char* real = ::realpath(std::string(cwd).c_str(), nullptr);
  if (real == nullptr) return fail(map_io_error(errno));
  path folder(real);
  std::free(real);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return fail("workspace_not_a_directory");
  if (DIR* d = ::opendir(folder.c_str()); d != nullptr)
    ::closedir(d);
  else if (errno == EACCES || errno == EPERM)
    return fail(map_io_error(errno));
  return folder;
}

struct Repository {
  std::optional<ChangesState> state;  // not_repository or git_missing
  bool has_head = false;
};

Outcome<Repository> repository(const path& folder) {
  auto inside = git(folder, {"rev-parse", "--is-inside-work-tree"}, kOneLine);
  if (!inside) return fail(inside.error());
  if (inside->outcome == GitOutcome::missing) return Repository{ChangesState::GitMissing, false};
  if (inside->outcome == GitOutcome::failed || git_text(inside->out) != "true")
    return Repository{ChangesState::NotRepository, false};
  auto head = git(folder, {"rev-parse", "--verify", "-q", "HEAD"}, kOneLine);
  if (!head) return fail(head.error());
  return Repository{std::nullopt, head->outcome == GitOutcome::ok};
}

std::optional<std::string> branch(const path& folder, bool has_head) {
  if (auto sym = git(folder, {"symbolic-ref", "--short", "-q", "HEAD"}, kOneLine);
      sym && sym->outcome == GitOutcome::ok && !git_text(sym->out).empty())
    return git_text(sym->out);
  if (!has_head) return std::nullopt;
  auto shortened = git(folder, {"rev-parse", "--short", "HEAD"}, kOneLine);
  if (shortened && shortened->outcome == GitOutcome::ok) return git_text(shortened->out);
  return std::nullopt;
}

Outcome<std::string> fork_point(const path& folder, const std::string& against) {
  // Never handed to git where it could be read as an option.
  if (against.starts_with("-")) return fail("git_failed");
  auto out = git_ok(folder, {"merge-base", against, "HEAD"}, kOneLine);
  if (!out) return fail(out.error());
  return git_text(*out);
}

void add_entries(std::vector<ChangedFile>& files, std::string_view name_out,
                 std::string_view num_out) {
  const auto counts = numstat(num_out);
  for (auto& e : name_status(name_out)) {
    ChangedFile f{e.path, e.old_path, e.kind, std::nullopt, std::nullopt, false};
    if (const auto it = counts.find(e.path); it != counts.end()) {
      f.added = it->second.first;
      f.removed = it->second.second;
    }
    files.push_back(std::move(f));
  }
}

void add_listed_as_added(std::vector<ChangedFile>& files, const path& folder,
                         std::string_view output, bool untracked) {
  std::string_view rest = output;
  while (!rest.empty()) {
    const auto nul = rest.find('\0');
    const auto f = rest.substr(0, nul);
    rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
    if (f.empty()) continue;
    const path file = folder / std::string(f);
    struct stat st {};
    if (!untracked && ::lstat(file.c_str(), &st) != 0) continue;
    files.push_back(ChangedFile{lossy_text(f), std::nullopt, ChangeKind::Added, count_lines(file),
                                std::uint64_t{0}, untracked});
  }
}

std::vector<std::string> name_status_paths(std::string_view output) {
  std::vector<std::string> out;
  while (!output.empty()) {
    const auto nul = output.find('\0');
    const auto f = output.substr(0, nul);
    output.remove_prefix(nul == std::string_view::npos ? output.size() : nul + 1);
    if (!f.empty()) out.push_back(lossy_text(f));
  }
  return out;
}

ChangeList finish(std::vector<ChangedFile> files) {
  std::stable_sort(files.begin(), files.end(),
                   [](const auto& a, const auto& b) { return a.path < b.path; });
  files.erase(std::unique(files.begin(), files.end(),
                          [](const auto& a, const auto& b) { return a.path == b.path; }),
              files.end());
  ChangeList list;
  for (const auto& f : files) {
    list.added += f.added.value_or(0);
    list.removed += f.removed.value_or(0);
  }
  if (files.size() > kChangedFiles) {
    files.resize(kChangedFiles);
    list.truncated = true;
  }
  list.files = std::move(files);
  return list;
}

ChangeList state_only(ChangesState s) {
  ChangeList l;
  l.state = s;
  return l;
}

Outcome<ChangeList> list_turn(const path& folder, const std::string& turn, SnapshotStores& stores) {
  auto version = git(folder, {"--version"}, kOneLine);
  if (!version) return fail(version.error());
  if (version->outcome == GitOutcome::missing) return state_only(ChangesState::GitMissing);
  const path store = stores.store(folder.native());
  if (SnapshotStores::known_too_large(store)) return fail("snapshot_project_too_large");
  const auto base = valid_step(turn) ? stores.base(store, turn) : std::nullopt;
  if (!base) return state_only(ChangesState::NoTurn);
  auto tree = stores.tree(store, folder);
  if (!tree) return fail(tree.error());
  const std::vector<std::string> common{"diff-tree", "-r", "-z", "--no-ext-diff", "--no-textconv"};
  auto with = [&](const char* format) {
    auto a = common;
    a.insert(a.end(), {format, "-M", *base, *tree});
    return a;
  };
  auto names = stores.git(store, nullptr, with("--name-status"), kListing);
  if (!names) return fail(names.error());
  auto nums = stores.git(store, nullptr, with("--numstat"), kListing);
  if (!nums) return fail(nums.error());
  std::vector<ChangedFile> files;
  add_entries(files, *names, *nums);
  return finish(std::move(files));
}

Outcome<ChangeList> list_work_tree(const path& folder, const std::optional<std::string>& against) {
  auto repo = repository(folder);
  if (!repo) return fail(repo.error());
  if (repo->state) return state_only(*repo->state);
  std::vector<ChangedFile> files;
  if (!repo->has_head) {
    auto cached = git_ok(folder, {"ls-files", "--cached", "-z"}, kListing);
    if (!cached) return fail(cached.error());
    add_listed_as_added(files, folder, *cached, false);
  } else {
    std::string revision = "HEAD";
    if (against) {
      auto fp = fork_point(folder, *against);
      if (!fp) return fail(fp.error());
      revision = *fp;
    }
    auto args = [&](const char* format) {
      return std::vector<std::string>{"diff",          revision,        "--relative", "-z",
                                      "--no-ext-diff", "--no-textconv", format,       "-M"};
    };
    auto names = git_ok(folder, args("--name-status"), kListing);
    if (!names) return fail(names.error());
    auto nums = git_ok(folder, args("--numstat"), kListing);
    if (!nums) return fail(nums.error());
    add_entries(files, *names, *nums);
    // Against a commit git reports an unmerged path as modified; the
    // index knows it is conflicted.
    auto unmerged = git_ok(folder,
                           {"diff", "--name-only", "--diff-filter=U", "--relative", "-z",
                            "--no-ext-diff", "--no-textconv"},
                           kListing);
    if (!unmerged) return fail(unmerged.error());
    for (const auto& u : name_status_paths(*unmerged))
      for (auto& f : files)
        if (f.path == u) f.kind = ChangeKind::Conflicted;
  }
  auto others = git_ok(folder, {"ls-files", "--others", "--exclude-standard", "-z"}, kListing);
  if (!others) return fail(others.error());
  add_listed_as_added(files, folder, *others, true);
  ChangeList list = finish(std::move(files));
  list.branch = branch(folder, repo->has_head);
  list.no_commits = !repo->has_head;
  return list;
}

// A plain relative path: no leading "/", no "..", no leading "." component.
Outcome<std::string> checked_path(std::string_view p) {
  if (p.empty() || p.front() == '/') return fail("path_outside_workspace");
  std::string out;
  bool first = true;
  while (!p.empty()) {
    const auto slash = p.find('/');
    const auto part = p.substr(0, slash);
    p.remove_prefix(slash == std::string_view::npos ? p.size() : slash + 1);
    if (part.empty()) continue;
    if (part == "..") return fail("path_outside_workspace");
    if (part == ".") {
      if (first) return fail("path_outside_workspace");
      continue;
    }
    if (!out.empty()) out += '/';
    out += part;
    first = false;
  }
  if (out.empty()) return fail("path_outside_workspace");
  return out;
}

std::string cut_line(std::string_view text) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == kLineChars) return std::string(text.substr(0, i)) + "…";
    ++chars;
  }
  return std::string(text);
}

// A file git does not have yet, shown as all added lines. The folder part
// must resolve inside the project and the file itself is never followed
// when it is a link.
Outcome<FileDiff> new_file(const path& folder, const std::string& rel,
                           const std::string& requested) {
  const path full = folder / rel;
  char* parent = ::realpath(full.parent_path().c_str(), nullptr);
  if (parent == nullptr) return fail("changed_file_gone");
  const path real_parent(parent);
  std::free(parent);
  if (!within(folder, real_parent)) return fail("path_outside_workspace");
  const path file = real_parent / full.filename();
  FileDiff diff;
  diff.path = requested;
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return fail("changed_file_gone");
  std::string bytes;
  if (S_ISLNK(st.st_mode)) {
    // A link's content is its target text, as git records it.
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(file.c_str(), target.data(), target.size());
    if (n < 0) return fail("changed_file_gone");
    target.resize(static_cast<std::size_t>(n));
    bytes = std::move(target);
  } else {
    if (!S_ISREG(st.st_mode)) return fail("changed_file_gone");
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail("changed_file_gone");
    bytes.resize(kPatch);
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int e = errno;
        ::close(fd);
        return fail(std::strerror(e));
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(got);
    diff.truncated = static_cast<std::uint64_t>(st.st_size) > kPatch;
  }
  if (bytes.substr(0, kBinaryProbe).find('\0') != std::string::npos) {
    diff.binary = true;
    diff.truncated = false;
    return diff;
  }
  const std::string text = lossy_text(bytes);
  std::string_view rest = text;
  std::uint32_t number = 1;
  while (!rest.empty()) {
    const auto eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (diff.lines.size() == kDiffLines) {
      diff.truncated = true;
      break;
    }
    diff.lines.push_back({protocol::DiffLineKind::Added, std::nullopt, number++, cut_line(line)});
  }
  return diff;
}

std::vector<std::string> diff_args(std::vector<std::string> head,
                                   const std::optional<std::string>& old_path,
                                   const std::string& p) {
  head.insert(head.end(), {"-M", "--no-ext-diff", "--no-textconv", "--no-color", "--"});
  if (old_path) head.push_back(*old_path);
  head.push_back(p);
  return head;
}

Outcome<FileDiff> diff_turn(const path& folder, const protocol::ChangeDiffParams& params,
                            const std::string& p, const std::optional<std::string>& old_path,
                            SnapshotStores& stores) {
  const path store = stores.store(folder.native());
  const auto base = valid_step(*params.turn) ? stores.base(store, *params.turn) : std::nullopt;
  if (!base) return fail("changed_file_gone");
  auto tree = stores.tree(store, folder);
  if (!tree) return fail(tree.error());
  auto out = stores.git(store, nullptr, diff_args({"diff", *base, *tree}, old_path, p), kPatch);
  if (!out) return fail(out.error());
  return parse_diff(params.path, *out, out->size() < kPatch);
}

Outcome<FileDiff> diff_work_tree(const path& folder, const protocol::ChangeDiffParams& params,
                                 const std::string& p, const std::optional<std::string>& old_path) {
  auto repo = repository(folder);
  if (!repo) return fail(repo.error());
  if (repo->state) return fail("git_failed");
  if (!repo->has_head) return new_file(folder, p, params.path);
  auto untracked =
      git_ok(folder, {"ls-files", "--others", "--exclude-standard", "-z", "--", p}, kOneLine);
  if (!untracked) return fail(untracked.error());
  std::string revision = "HEAD";
  if (params.against) {
    auto fp = fork_point(folder, *params.against);
    if (!fp) return fail(fp.error());
    revision = *fp;
  }
  if (!untracked->empty()) return new_file(folder, p, params.path);
  auto out = git_ok(folder, diff_args({"diff", revision, "--relative"}, old_path, p), kPatch);
  if (!out) return fail(out.error());
  return parse_diff(params.path, lossy_text(*out), out->size() < kPatch);
}

}  // namespace

Outcome<ChangeList> list_changes(const protocol::ChangesParams& params, SnapshotStores& stores) {
  auto folder = change_workspace(params.cwd);
  if (!folder) return fail(folder.error());
  if (params.turn) return list_turn(*folder, *params.turn, stores);
  return list_work_tree(*folder, params.against);
}

Outcome<FileDiff> diff_change(const protocol::ChangeDiffParams& params, SnapshotStores& stores) {
  auto folder = change_workspace(params.cwd);
  if (!folder) return fail(folder.error());
  auto p = checked_path(params.path);
  if (!p) return fail(p.error());
  std::optional<std::string> old_path;
  if (params.old_path) {
    auto o = checked_path(*params.old_path);
    if (!o) return fail(o.error());
    old_path = *o;
  }
  if (params.turn) return diff_turn(*folder, params, *p, old_path, stores);
  return diff_work_tree(*folder, params, *p, old_path);
}

Outcome<json::Value> handle_change_request(std::string_view method, const json::Value& params,
                                           SnapshotStores& stores) {
  if (method == "changes.list") {
    auto p = json::from_value<protocol::ChangesParams>(params);
    if (!p) return fail(protocol::parameter_refusal(p.error()));
    auto r = list_changes(*p, stores);
    if (!r) return fail(r.error());
    return json::to_value(*r);
  }
  if (method == "changes.diff") {
    auto p = json::from_value<protocol::ChangeDiffParams>(params);
    if (!p) return fail(protocol::parameter_refusal(p.error()));
    auto r = diff_change(*p, stores);
    if (!r) return fail(r.error());
    return json::to_value(*r);
  }
  return fail("method_not_found");
}

}  // namespace tarv::files
