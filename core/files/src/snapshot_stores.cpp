// Turn snapshot stores: a private bare repository and index per project
// folder, written with git plumbing so the user's own repository (if any)
// is never touched.

#include "tarv/files/snapshot_stores.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "parallel_for.hpp"
#include "tarv/files/helper_process.hpp"
#include "tarv/files/workspace_paths.hpp"
#include "tarv/platform/private_files.hpp"

namespace tarv::files {

namespace fs = std::filesystem;

namespace {

constexpr auto kGitTimeout = std::chrono::seconds(20);
constexpr std::size_t kSmall = 4096;
constexpr std::size_t kListing = 268'435'456;
constexpr std::size_t kAdd = 1'048'576;
constexpr std::int64_t kTooLargeSeconds = 86'400;

constexpr std::string_view kExclude =
    "node_modules/\ntarget/\ndist/\nbuild/\n.vezu/\n.nuxt/\n.venv/\nvenv/\n__pycache__/\n.cache/"
    "\n.gradle/\n"
    "Pods/\nDerivedData/\n.zig-cache/\nzig-cache/\n.DS_Store\n";

std::string ref(std::string_view step, std::string_view name) {
  return "refs/tarv/" + std::string(step) + "/" + std::string(name);
}

Outcome<void> write_file(const path& p, std::string_view bytes) {
  auto written = platform::write_private_file_atomic(p, bytes);
  if (!written) return fail(p.string() + ": " + written.error().chain());
  return {};
}

// A folder of the stores, made owner-only (also when it already existed
// wider, as stores made before were).
Outcome<void> private_folder(const path& p) {
  std::error_code ec;
  fs::create_directories(p, ec);
  if (ec) return fail(p.string() + ": " + ec.message());
  fs::permissions(p, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec) return fail(p.string() + ": " + ec.message());
  return {};
}

// Takes the group and other bits off everything below `root` (never
// following links), so a store made before they were owner-only is so now.
void make_owner_only(const path& root) {
  std::error_code ec;
  const auto strip = [](const path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    if ((st.st_mode & 077) != 0) ::chmod(p.c_str(), st.st_mode & 0700);
  };
  strip(root);
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
    strip(it->path());
}

// Where the data directory lies inside `folder`, relative to it ("" when
// it is the folder itself or holds it); nothing when it lies elsewhere.
std::optional<std::string> data_dir_inside(const path& data_dir, const path& folder) {
  std::error_code ec;
  const path data = fs::weakly_canonical(data_dir, ec);
  if (ec) return std::nullopt;
  const path root = fs::weakly_canonical(folder, ec);
  if (ec) return std::nullopt;
  const path rel = data.lexically_relative(root);
  if (rel.empty()) return std::nullopt;
  const std::string text = rel.generic_string();
  if (text == ".." || text.starts_with("../")) {
    // The folder is inside the data directory: all of it is the service's.
    const std::string back = root.lexically_relative(data).generic_string();
    if (!back.empty() && back != ".." && !back.starts_with("../")) return std::string();
    return std::nullopt;
  }
  return text == "." ? std::string() : text;
}

bool under(std::string_view entry, std::string_view prefix) {
  if (prefix.empty()) return true;
  return entry.starts_with(prefix) &&
         (entry.size() == prefix.size() || entry[prefix.size()] == '/');
}

bool initialised(const path& store) {
  struct stat st {};
  return ::stat((store / "git" / "HEAD").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "size" plus "size-pack" of count-objects, in KiB; none when it fails.
std::optional<std::uint64_t> store_kib(const SnapshotStores& stores, const path& store) {
  auto out = stores.git(store, nullptr, {"count-objects", "-v"}, kSmall);
  if (!out) return std::nullopt;
  std::uint64_t sum = 0;
  std::string_view rest = *out;
  while (!rest.empty()) {
    const auto eol = rest.find('\n');
    std::string_view line = rest.substr(0, eol);
    rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto colon = line.find(": ");
    if (colon == std::string_view::npos) continue;
    const auto key = line.substr(0, colon);
    if (key != "size" && key != "size-pack") continue;
    const std::string value = git_text(line.substr(colon + 2));
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec == std::errc{} && end == value.data() + value.size()) sum += n;
  }
  return sum;
}

}  // namespace

path snapshot_store(const path& data_dir, std::string_view folder) {
  return data_dir / "snapshots" / digest(lossy_text(folder)).substr(0, 24);
}

bool valid_step(std::string_view step) {
  if (step.empty() || step.size() > 64 || step.front() == '-') return false;
  for (const char c : step)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_'))
      return false;
  return true;
}

std::string git_text(std::string_view bytes) {
  std::string text = lossy_text(bytes);
  const auto first = text.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\n\r\f\v");
  return text.substr(first, last - first + 1);
}

Outcome<std::string> SnapshotStores::git(const path& store, const path* work_tree,
                                         const std::vector<std::string>& args,
                                         std::size_t cap) const {
  HelperCommand c;
  c.program = "git";
  c.args = {"-c", "core.quotepath=off", "-c", "core.fsmonitor=false", "-c", "core.autocrlf=false",
            "-c", "core.safecrlf=false", "-c", "gc.auto=0", "-c", "advice.addEmbeddedRepo=false",
            // Objects and folders git makes are the user's alone: a store
            // holds copies of project files.
            "-c", "core.sharedRepository=0600", "-c", "user.name=TARV", "-c",
            "user.email=snapshots@tarv.invalid"};
  c.args.insert(c.args.end(), args.begin(), args.end());
  c.env = {{"GIT_DIR", (store / "git").string()},
           {"GIT_INDEX_FILE", (store / "index").string()},
           {"GIT_WORK_TREE", std::nullopt},
           // A private store must never run the user's configured filters,
           // hooks paths or helpers.
           {"GIT_CONFIG_NOSYSTEM", "1"},
           {"GIT_CONFIG_GLOBAL", "/dev/null"}};
  if (work_tree != nullptr) {
    c.env.emplace_back("GIT_WORK_TREE", work_tree->string());
    c.cwd = *work_tree;
  } else {
    c.cwd = store;
  }
  auto run = run_helper(c, kGitTimeout, cap);
  if (!run) {
    if (run.error().kind == HelperFailure::timed_out) return fail("git_timed_out");
    if (run.error().kind == HelperFailure::not_found) return fail("git_failed");
    return fail("git_failed: " + run.error().text);
  }
  if (!run->success()) return fail("git_failed");
  return std::move(run->out);
}

std::shared_ptr<std::mutex> SnapshotStores::lock_of(const path& store) {
  std::lock_guard lock(locks_mutex_);
  auto& slot = locks_[store.string()];
  if (!slot) slot = std::make_shared<std::mutex>();
  return slot;
}

Outcome<void> SnapshotStores::initialise(const path& store, const path& folder) const {
  if (auto r = private_folder(store.parent_path()); !r) return r;
  if (auto r = private_folder(store); !r) return r;
  std::error_code ec;
  if (auto r = git(store, nullptr, {"init", "-q", "--bare", (store / "git").string()}, kSmall); !r)
    return fail(r.error());
  fs::create_directories(store / "git" / "info", ec);
  if (ec) return fail(ec.message());
  if (auto r = write_file(store / "git" / "info" / "exclude", kExclude); !r) return r;
  return write_file(store / "project", lossy_text(folder.native()));
}

void SnapshotStores::mark_too_large(const path& store) {
  std::error_code ec;
  (void)write_file(store / "too-large", "");
  fs::remove(store / "index.lock", ec);
  fs::remove(store / "index", ec);
  fs::remove_all(store / "git" / "objects", ec);
  fs::create_directories(store / "git" / "objects", ec);
}

bool SnapshotStores::known_too_large(const path& store) {
  struct stat st {};
  if (::stat((store / "too-large").c_str(), &st) != 0) return false;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto age =
      std::chrono::duration_cast<std::chrono::seconds>(now).count() - st.st_mtim.tv_sec;
  return age >= 0 && age < kTooLargeSeconds;
}

Outcome<std::string> SnapshotStores::tree(const path& store, const path& folder) {
  const auto held = lock_of(store);
  std::lock_guard hold(*held);
  if (!initialised(store))
    if (auto r = initialise(store, folder); !r) return fail(r.error());
  if (known_too_large(store)) return fail("snapshot_project_too_large");
  if (auto kib = store_kib(*this, store); kib && *kib > kStoreKiB) {
    // Trees of past comparisons that no ref keeps are garbage; dropping
    // them (under the store's lock, sparing the last minutes' objects that
    // a capture may be about to commit) lets a store come back below the
    // limit instead of staying full for good.
    (void)git(store, nullptr, {"prune", "--expire=2.minutes.ago"}, kSmall);
    if (auto again = store_kib(*this, store); again && *again > kStoreKiB)
      return fail("snapshot_store_full");
  }
  std::error_code ec;
  fs::remove(store / "index.lock", ec);
  // The service's own data (keys, tokens, the session store) never goes
  // into a snapshot, even when a session works in a folder holding it.
  const auto hidden = data_dir_inside(data_dir_, folder);
  if (hidden) {
    const std::string spec = hidden->empty() ? "." : ":(literal)" + *hidden;
    (void)git(store, &folder, {"rm", "--cached", "-r", "-q", "--ignore-unmatch", "--", spec}, kAdd);
    // A folder inside the data directory is the service's alone.
    if (hidden->empty()) {
      auto empty = git(store, nullptr, {"hash-object", "-t", "tree", "-w", "--stdin"}, kSmall);
      if (!empty) return fail(empty.error());
      return git_text(*empty);
    }
  }

  auto listing = git(store, &folder,
                     {"ls-files", "-z", "--cached", "--others", "--exclude-standard"}, kListing);
  if (!listing) {
    if (listing.error().find("git_timed_out") != std::string::npos) {
      mark_too_large(store);
      return fail("snapshot_project_too_large");
    }
    return fail(listing.error());
  }
  std::vector<std::string_view> entries;
  std::string_view rest = *listing;
  while (!rest.empty()) {
    const auto nul = rest.find('\0');
    const std::string_view entry = rest.substr(0, nul);
    rest.remove_prefix(nul == std::string_view::npos ? rest.size() : nul + 1);
    if (!entry.empty() && !(hidden && under(entry, *hidden))) entries.push_back(entry);
  }
  // Sizes without following a final link; -1 for an entry that cannot be
  // read. One lstat per file is much of an unchanged capture, so a few
  // threads share them.
  std::vector<std::int64_t> sizes(entries.size(), -1);
  parallel_for(entries.size(), 4, [&](std::size_t i) {
    struct stat st {};
    if (::lstat((folder / std::string(entries[i])).c_str(), &st) == 0) sizes[i] = st.st_size;
  });
  std::vector<std::string_view> large;
  std::uint64_t total = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (sizes[i] < 0) continue;
    const auto size = static_cast<std::uint64_t>(sizes[i]);
    if (size > kSnapshotFileSize) {
      large.push_back(entries[i]);
      continue;
    }
    total += size;
    ++count;
  }
  if (total > kSnapshotTotal || count > kSnapshotFiles) {
    mark_too_large(store);
    return fail("snapshot_project_too_large");
  }
  std::string pathspec = ".";
  if (hidden) {
    pathspec += '\0';
    pathspec += ":(exclude,literal)";
    pathspec += *hidden;
  }
  for (const auto& e : large) {
    pathspec += '\0';
    pathspec += ":(exclude,literal)";
    pathspec += e;
  }
  if (auto r = write_file(store / "pathspec", pathspec); !r) return fail(r.error());
  if (!large.empty()) {
    std::string list;
    for (const auto& e : large) {
      list += ":(literal)";
      list += e;
      list += '\0';
    }
    if (auto r = write_file(store / "large", list); !r) return fail(r.error());
    // "--force": the store has no HEAD, so without it git refuses to drop
    // any entry whose file changed since it was staged, and a file that
    // grew past the limit would stay in every later snapshot.
    (void)git(store, &folder,
              {"rm", "--cached", "--force", "-q", "--ignore-unmatch", "--pathspec-file-nul",
               "--pathspec-from-file", (store / "large").string()},
              kAdd);
  }
  auto added = git(store, &folder,
                   {"add", "-A", "--ignore-errors", "--pathspec-file-nul", "--pathspec-from-file",
                    (store / "pathspec").string()},
                   kAdd);
  if (!added && added.error().find("git_timed_out") != std::string::npos) {
    mark_too_large(store);
    return fail("snapshot_project_too_large");
  }
  auto written = git(store, &folder, {"write-tree"}, kSmall);
  if (!written) return fail(written.error());
  return git_text(*written);
}

Outcome<void> SnapshotStores::capture(const path& store, const path& folder, std::string_view step,
                                      std::string_view name) {
  if (!valid_step(step)) return fail("invalid_params: step");
  auto id = tree(store, folder);
  if (!id) return fail(id.error());
  const std::string message = "tarv " + std::string(step) + " " + std::string(name);
  auto commit = git(store, nullptr, {"commit-tree", *id, "-m", message}, kSmall);
  if (!commit) return fail(commit.error());
  if (auto r = git(store, nullptr, {"update-ref", ref(step, name), git_text(*commit)}, kSmall); !r)
    return fail(r.error());
  return {};
}

Outcome<void> SnapshotStores::begin(const path& store, const path& folder, std::string_view step) {
  if (!valid_step(step)) return fail("invalid_params: step");
  if (const auto end = resolve(store, step, "end")) {
    if (auto r = git(store, nullptr, {"update-ref", ref(step, "base"), *end}, kSmall); !r)
      return fail(r.error());
    return {};
  }
  return capture(store, folder, step, "base");
}

std::optional<std::string> SnapshotStores::resolve(const path& store, std::string_view step,
                                                   std::string_view name) const {
  if (!valid_step(step)) return std::nullopt;
  auto out =
      git(store, nullptr, {"rev-parse", "--verify", "-q", ref(step, name) + "^{commit}"}, kSmall);
  if (!out) return std::nullopt;
  std::string id = git_text(*out);
  if (id.empty()) return std::nullopt;
  return id;
}

std::optional<std::string> SnapshotStores::base(const path& store, std::string_view step) const {
  if (!initialised(store)) return std::nullopt;
  return resolve(store, step, "base");
}

bool SnapshotStores::has_refs(const path& store) const {
  auto out = git(store, nullptr, {"for-each-ref", "--count=1", "refs/tarv/"}, kSmall);
  return out && !out->empty();
}

void SnapshotStores::forget(const path& store, std::string_view step) {
  if (!valid_step(step)) return;
  // Under the store's lock: deleting the store while a capture writes its
  // index would leave that capture failing half-way.
  const auto held = lock_of(store);
  std::lock_guard hold(*held);
  (void)git(store, nullptr, {"update-ref", "-d", ref(step, "base")}, kSmall);
  (void)git(store, nullptr, {"update-ref", "-d", ref(step, "end")}, kSmall);
  auto out = git(store, nullptr, {"for-each-ref", "--count=1", "refs/tarv/"}, kSmall);
  if (out && out->empty()) {
    std::error_code ec;
    fs::remove_all(store, ec);
  }
}

bool SnapshotStores::holds_service_data(const path& store) const {
  std::ifstream in(store / "project", std::ios::binary);
  const std::string folder((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (folder.empty()) return false;
  const auto hidden = data_dir_inside(data_dir_, folder);
  if (!hidden) return false;
  if (hidden->empty()) return true;
  auto refs =
      git(store, nullptr, {"for-each-ref", "--format=%(objectname)", "refs/tarv/"}, kListing);
  if (!refs) return false;
  std::string_view rest = *refs;
  while (!rest.empty()) {
    const auto eol = rest.find('\n');
    const std::string id = git_text(rest.substr(0, eol));
    rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
    if (id.empty()) continue;
    auto found = git(store, nullptr, {"ls-tree", "-r", "--name-only", id, "--", *hidden}, kSmall);
    if (found && !git_text(*found).empty()) return true;
  }
  return false;
}

void SnapshotStores::sweep() {
  std::error_code ec;
  const path root = data_dir_ / "snapshots";
  if (!fs::is_directory(fs::symlink_status(root, ec))) return;
  make_owner_only(root);
  fs::directory_iterator it(root, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const path store = it->path();
    const auto held = lock_of(store);
    std::lock_guard hold(*held);
    if (holds_service_data(store)) {
      // Made before the data directory was kept out: its snapshots hold
      // copies of the service's keys and tokens, so none of it stays.
      std::fprintf(stderr, "removed a turn snapshot store holding the service's own files: %s\n",
                   store.c_str());
    } else if (has_refs(store) || known_too_large(store)) {
      continue;
    }
    std::error_code rm;
    fs::remove_all(store, rm);
  }
}

}  // namespace tarv::files
