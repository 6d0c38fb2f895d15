// Construction of the file service, listing and reading.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utf8proc.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "file_service_impl.hpp"
#include "tarv/files/workspace_paths.hpp"
#include "tarv/json/json.hpp"

namespace tarv::files {

namespace {

class DirHandle {
 public:
  explicit DirHandle(DIR* d) : dir_(d) {}
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  ~DirHandle() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  [[nodiscard]] DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

// Each character's simple lower-case mapping, for ordering names.
std::string lower_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {
      n = 1;
      cp = 0xFFFD;
    }
    utf8proc_uint8_t buf[4];
    const auto w = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(w));
    p += n;
    left -= n;
  }
  return out;
}

bool link_is_inner_dir(const path& root, const path& link) {
  std::error_code ec;
  const path target = std::filesystem::canonical(link, ec);
  if (ec || !within(root, target)) return false;
  return std::filesystem::is_directory(target, ec);
}

}  // namespace

FileService::FileService(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

FileService::~FileService() {
  {
    // Under the queue's lock: the watcher may sleep for minutes, so the
    // close must not slip in between its check and its wait.
    std::lock_guard lock(impl_->queue->mutex);
    impl_->queue->closed = true;
  }
  impl_->queue->ready.notify_all();
  if (impl_->watcher_thread.joinable()) impl_->watcher_thread.join();
}

Outcome<std::unique_ptr<FileService>> FileService::create(FileServiceOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->queue = std::make_shared<RawQueue>();
  impl->registry = std::make_shared<WatchRegistry>();
  auto watcher = platform::InotifyWatcher::create(
      [queue = impl->queue](platform::WatchEvent event) { queue->offer(std::move(event)); });
  if (watcher)
    impl->registry->watcher = std::move(*watcher);
  else
    impl->registry->watcher_error = watcher.error();
  try {
    impl->watcher_thread =
        std::thread(run_watcher, impl->queue, std::weak_ptr<WatchRegistry>(impl->registry),
                    impl->changes, options.lease);
  } catch (const std::system_error&) {
    return fail("failed to spawn thread");
  }
  return std::unique_ptr<FileService>(new FileService(std::move(impl)));
}

InvalidationFeed::Receiver FileService::subscribe() { return impl_->changes.subscribe(); }

Outcome<protocol::FileDocument> FileService::read(std::string_view cwd,
                                                  std::string_view path) const {
  auto root = workspace(cwd);
  if (!root) return fail(root.error());
  auto resolved = resolve(*root, path, false);
  if (!resolved) return fail(resolved.error());
  return read_document(*root, *resolved);
}

Outcome<protocol::FileList> FileService::list(std::string_view cwd, std::string_view rel) const {
  auto root = workspace(cwd);
  if (!root) return fail(root.error());
  auto folder = resolve(*root, rel, false);
  if (!folder) return fail(folder.error());
  struct stat st {};
  if (::stat(folder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail("not_a_directory");
  DirHandle dir(::opendir(folder->c_str()));
  if (dir.get() == nullptr) return fail(map_io_error(errno));

  protocol::FileList out;
  out.workspace = lossy_text(root->native());
  std::size_t bytes = 0;
  while (true) {
    errno = 0;
    const dirent* ent = ::readdir(dir.get());
    if (ent == nullptr) {
      if (errno != 0) return fail(map_io_error(errno));
      break;
    }
    const std::string_view name = ent->d_name;
    if (name == "." || name == "..") continue;
    if (out.entries.size() == kListingEntries) {
      out.truncated = true;
      break;
    }
    struct stat es {};
    if (::fstatat(::dirfd(dir.get()), ent->d_name, &es, AT_SYMLINK_NOFOLLOW) != 0) {
      // Deleted between readdir and stat: it is simply no longer there.
      if (errno == ENOENT) continue;
      return fail(map_io_error(errno));
    }
    const path full = *folder / std::string(name);
    protocol::FileEntry e;
    e.name = lossy_text(name);
    e.path = files::relative(*root, full);
    e.is_dir = S_ISLNK(es.st_mode) ? link_is_inner_dir(*root, full) : S_ISDIR(es.st_mode);
    e.size = static_cast<std::uint64_t>(es.st_size);
    e.modified = nanoseconds(es.st_mtim.tv_sec, es.st_mtim.tv_nsec);
    bytes += json::to_text(e).size() + 1;
    if (bytes > kListingBytes) {
      out.truncated = true;
      break;
    }
    out.entries.push_back(std::move(e));
  }
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(out.entries.size());
  for (std::size_t i = 0; i < out.entries.size(); ++i)
    keys.emplace_back(lower_text(out.entries[i].name), i);
  std::vector<std::size_t> order(out.entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const auto& ea = out.entries[a];
    const auto& eb = out.entries[b];
    if (ea.is_dir != eb.is_dir) return ea.is_dir;
    if (keys[a].first != keys[b].first) return keys[a].first < keys[b].first;
    return ea.name < eb.name;
  });
  std::vector<protocol::FileEntry> sorted;
  sorted.reserve(order.size());
  for (const std::size_t i : order) sorted.push_back(std::move(out.entries[i]));
  out.entries = std::move(sorted);
  out.revision = protocol::listing_revision(out.entries);
  return out;
}

}  // namespace tarv::files
