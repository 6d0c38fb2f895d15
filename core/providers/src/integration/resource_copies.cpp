/*
 * Puts integration files in place without rewriting those that already match. Replacements are
 * written or linked under a temporary name in the target's folder and then renamed over it, so a
 * reader sees the old file or the new one, not a half-written one. Copies and helper links share
 * one content check, small text records go through a common publishing step, and folder copies
 * recurse through the file copy. A separate lookup picks the entry with the highest three-part
 * version in a folder.
 */
#include "tarv/providers/resource_copies.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "tarv/json/write.hpp"
#include "tarv/providers/emitter_support.hpp"
#include "tarv/providers/launch_routing.hpp"

namespace tarv::providers {

namespace fs = std::filesystem;

namespace {

std::string errno_text() { return std::strerror(errno); }

// Staying in the target's folder keeps the later rename on one file system. "run.json" becomes
// "run.<uuid>.tmp", and "tool" becomes "tool.<uuid>.tmp".
fs::path temporary_beside(const fs::path& target) {
  fs::path tmp = target;
  if (target.has_extension())
    tmp.replace_extension(random_uuid() + ".tmp");
  else
    tmp += "." + random_uuid() + ".tmp";
  return tmp;
}

// Owns one descriptor and closes it on each way out of a scope. Copying is disabled because two
// owners would close the same number twice; a negative value marks a failed open.
struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Expects files of equal size, which same_file_content checks first: the loop ends with the first
// file and would not notice extra bytes in the second.
Result<bool> same_bytes(const fs::path& a, const fs::path& b) {
  Fd fa(::open(a.c_str(), O_RDONLY | O_CLOEXEC)), fb(::open(b.c_str(), O_RDONLY | O_CLOEXEC));
  if (fa.fd < 0 || fb.fd < 0) return fail(errno_text());
  std::array<char, 65536> x{}, y{};
  for (;;) {
    const auto n = ::read(fa.fd, x.data(), x.size());
    if (n < 0) return fail(errno_text());
    std::size_t got = 0;
    // A read may return fewer bytes than asked, so the second file is read until it has matched
    // this chunk's length.
    while (got < static_cast<std::size_t>(n)) {
      const auto m = ::read(fb.fd, y.data() + got, static_cast<std::size_t>(n) - got);
      if (m < 0) return fail(errno_text());
      if (m == 0) return false;
      got += static_cast<std::size_t>(m);
    }
    if (std::memcmp(x.data(), y.data(), got) != 0) return false;
    if (n == 0) return true;
  }
}

// Writes a new file next to the target (created exclusively, owner-only)
// and renames it over the target.
Result<void> publish(const fs::path& target, std::string_view bytes, const fs::path& tmp) {
  {
    Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd.fd < 0) return fail(errno_text());
    std::string_view rest = bytes;
    // write may accept just part of the data; the loop goes on with what is left.
    while (!rest.empty()) {
      const auto n = ::write(fd.fd, rest.data(), rest.size());
      if (n < 0) {
        ::unlink(tmp.c_str());
        return fail(errno_text());
      }
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // Flushed before the rename, so the target's name does not come to point at data that has not
    // reached the disk.
    if (::fsync(fd.fd) != 0) return fail(errno_text());
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    // The text is taken before unlink, which may overwrite errno.
    const std::string err = errno_text();
    ::unlink(tmp.c_str());
    return fail(err);
  }
  return {};
}

}  // namespace

fs::path helper_path(const fs::path& data_dir) { return data_dir / "tools" / "TARVHookEmitter"; }

// False means the target needs writing, which includes a target that cannot be examined, such as a
// missing one. The target is checked with lstat, so a symbolic link there is an error and is not
// followed; the source may be a link.
Result<bool> same_file_content(const fs::path& source, const fs::path& target) {
  struct stat t {};
  if (::lstat(target.c_str(), &t) != 0) return false;
  if (!S_ISREG(t.st_mode)) return fail("integration_target_not_regular");
  struct stat s {};
  if (::stat(source.c_str(), &s) != 0) return fail(errno_text());
  // Two names for one inode need no reading. This is the state replace_helper_link leaves behind
  // when its hard link succeeds.
  if (s.st_dev == t.st_dev && s.st_ino == t.st_ino) return true;
  if (s.st_size != t.st_size) return false;
  return same_bytes(source, target);
}

Result<void> replace_copy(const fs::path& source, const fs::path& target, bool executable) {
  auto same = same_file_content(source, target);
  if (!same) return std::unexpected(same.error());
  // A matching target is left untouched, including its permission bits.
  if (*same) return {};
  const fs::path tmp = temporary_beside(target);
  {
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) return fail(errno_text());
    Fd out(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (out.fd < 0) return fail(errno_text());
    std::array<char, 65536> buf{};
    for (;;) {
      const auto n = ::read(in.fd, buf.data(), buf.size());
      if (n < 0) return fail(errno_text());
      if (n == 0) break;
      if (::write(out.fd, buf.data(), static_cast<std::size_t>(n)) != n) return fail(errno_text());
    }
    // The final mode is set on the descriptor, where the umask has no effect, and before the
    // rename, so an executable does not appear under its real name without its run permission.
    if (::fchmod(out.fd, executable ? 0700 : 0600) != 0 || ::fsync(out.fd) != 0)
      return fail(errno_text());
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    const std::string err = errno_text();
    ::unlink(tmp.c_str());
    return fail(err);
  }
  return {};
}

Result<void> replace_helper_link(const fs::path& source, const fs::path& link) {
  auto same = same_file_content(source, link);
  if (!same) return std::unexpected(same.error());
  if (*same) return {};
  const fs::path tmp = temporary_beside(link);
  // link refuses to overwrite an existing name, hence the temporary name first. Where a hard link
  // cannot be made, for example across file systems, a full executable copy is used instead.
  if (::link(source.c_str(), tmp.c_str()) != 0) return replace_copy(source, link, true);
  // Renaming between two names of the same inode does nothing and would leave the temporary
  // behind; the content check above has already returned in that case.
  if (::rename(tmp.c_str(), link.c_str()) != 0) {
    const std::string err = errno_text();
    ::unlink(tmp.c_str());
    return fail(err);
  }
  return {};
}

Result<void> write_stable_path(const fs::path& folder, const fs::path& target) {
  std::error_code ec;
  // canonical resolves symbolic links and needs an existing target, so a missing one fails here
  // before the record is touched.
  const auto canonical = fs::canonical(target, ec);
  if (ec) return fail(ec.message());
  const std::string text = canonical.string();
  const fs::path record = folder / "TARVHookEmitter.path";
  std::ifstream in(record, std::ios::binary);
  if (in) {
    const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (old == text) return {};
  }
  return publish(record, text, folder / (".path-" + random_uuid() + ".tmp"));
}

Result<void> write_route_hint(const fs::path& folder, const fs::path& data_dir) {
  json::Object hint;
  hint.set("schema", json::Value(1));
  hint.set("data_directory", json::Value(data_dir.string()));
  const std::string text = json::write(json::Value(std::move(hint)));
  const fs::path target = folder / kRouteHintName;
  std::ifstream in(target, std::ios::binary);
  struct stat st {};
  // The existing hint is kept only if it is a regular file closed to group and others. Mode 0644
  // gives 0644 & 0077 = 0044, so such a file is republished as 0600 even when its text is the
  // same.
  if (in && ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0077) == 0) {
    const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (old == text) return {};
  }
  return publish(target, text, temporary_beside(target));
}

// Adds and updates files but does not remove target entries that the source lacks. The first error
// stops the copy and leaves earlier files in place.
Result<void> copy_tree(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return fail(ec.message());
  fs::directory_iterator it(source, ec);
  if (ec) return fail(ec.message());
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return fail(ec.message());
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) return fail(errno_text());
    const fs::path to = target / it->path().filename();
    // A link anywhere in the source tree fails the copy. Sockets, devices and the like match none
    // of the branches and are skipped.
    if (S_ISLNK(st.st_mode)) return fail("integration_source_symlink");
    if (S_ISREG(st.st_mode)) {
      // The limit applies to each file by itself, not to the tree's total.
      if (static_cast<std::uintmax_t>(st.st_size) > kResourceFileBudget)
        return fail("integration_resource_budget");
      if (auto r = replace_copy(it->path(), to, false); !r) return r;
    } else if (S_ISDIR(st.st_mode)) {
      if (auto r = copy_tree(it->path(), to); !r) return r;
    }
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops and the error
  // is seen here.
  if (ec) return fail(ec.message());
  return {};
}

// Judges entries by name alone and looks at no more than 256 of them. Parts compare as numbers, so
// "1.10.0" beats "1.9.3".
std::optional<fs::path> newest_version(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  std::optional<std::pair<std::array<std::uint64_t, 3>, fs::path>> best;
  std::size_t seen = 0;
  for (fs::directory_iterator end; it != end && seen < 256; it.increment(ec)) {
    if (ec) break;
    ++seen;
    const std::string name = it->path().filename().string();
    std::array<std::uint64_t, 3> v{};
    std::size_t part = 0, start = 0;
    bool ok = true;
    // The <= lets a trailing dot yield an empty last piece, so "1.2." is refused rather than read
    // as two parts.
    while (ok && start <= name.size()) {
      auto dot = name.find('.', start);
      if (dot == std::string::npos) dot = name.size();
      std::string_view piece(name.data() + start, dot - start);
      if (piece.starts_with('+')) piece.remove_prefix(1);
      ok = part < 3 && !piece.empty() && piece.size() < 20 &&
           piece.find_first_not_of("0123456789") == std::string_view::npos;
      if (ok) v[part++] = std::stoull(std::string(piece));
      start = dot + 1;
    }
    if (!ok || part != 3) continue;
    if (!best || v >= best->first) best = {v, it->path()};
  }
  if (!best) return std::nullopt;
  return best->second;
}

}  // namespace tarv::providers
