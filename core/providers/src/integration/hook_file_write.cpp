// Writing agents' configuration files: atomic replacement with a one-time
// backup, and the reconcile of one agent's hook file under one lock.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>

#include "tarv/platform/write_all.hpp"
#include "tarv/providers/codex_trust.hpp"
#include "tarv/providers/emitter_support.hpp"
#include "tarv/providers/hook_config.hpp"

namespace tarv::providers {

namespace fs = std::filesystem;

namespace {

std::string errno_text() { return std::strerror(errno); }

// A new file only we can read until it has its final mode: agents' files
// may hold tokens, and the file must not already exist.
Result<void> write_private(const fs::path& path, std::string_view bytes,
                           std::optional<mode_t> mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(errno_text());
  Result<void> r;
  if (!platform::write_all(fd, bytes)) r = fail(errno_text());
  if (r && ::fsync(fd) != 0) r = fail(errno_text());
  if (r && mode && ::fchmod(fd, *mode) != 0) r = fail(errno_text());
  ::close(fd);
  if (!r) ::unlink(path.c_str());
  return r;
}

Result<std::optional<std::string>> read_text(const fs::path& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::optional<std::string>{};
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("agent_config_unreadable");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return fail("agent_config_unreadable");
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2)
        return fail("agent_config_unreadable");
    i += n;
  }
  return std::optional<std::string>{std::move(text)};
}

fs::path backup_beside(const fs::path& real) {
  return real.parent_path() / (real.filename().string() + ".tarv-vezu.bak");
}

std::mutex& writes() {
  static std::mutex lock;
  return lock;
}

}  // namespace

Result<void> write_file(const fs::path& given, std::string_view bytes) {
  fs::path path = given;
  std::error_code ec;
  if (fs::exists(path, ec)) {
    path = fs::canonical(given, ec);
    if (ec) return fail(ec.message());
  }
  if (!path.has_parent_path() || !path.has_filename()) return fail("agent_config_path");
  const fs::path dir = path.parent_path();
  fs::create_directories(dir, ec);
  if (ec) return fail(ec.message());
  const std::string name = path.filename().string();

  std::optional<mode_t> mode;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
    const fs::path backup = backup_beside(path);
    if (!fs::exists(fs::symlink_status(backup, ec))) {
      std::ifstream in(path, std::ios::binary);
      if (!in) return fail(errno_text());
      const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (auto r = write_private(backup, old, mode); !r) return r;
    }
  }
  const fs::path tmp = dir / ("." + name + ".tarv-vezu-" + random_uuid() + ".tmp");
  if (auto r = write_private(tmp, bytes, mode); !r) return r;
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const std::string err = errno_text();
    ::unlink(tmp.c_str());
    return fail(err);
  }
  return {};
}

std::optional<fs::path> backup_of(const fs::path& given) {
  std::error_code ec;
  fs::path path = given;
  if (fs::exists(path, ec)) path = fs::canonical(given, ec);
  if (ec || !path.has_filename()) return std::nullopt;
  const fs::path backup = backup_beside(path);
  if (!fs::exists(fs::symlink_status(backup, ec))) return std::nullopt;
  return backup;
}

std::vector<fs::path> rewritten_files(const HookConfig& config, const fs::path& config_dir) {
  std::vector<fs::path> files{config_dir / config.file};
  if (config.codex_trust) files.push_back(config_dir / "config.toml");
  return files;
}

Result<HookOutcome> apply(const HookConfig& config, const fs::path& config_dir,
                          const std::vector<DesiredGroup>& desired, bool consent, bool write,
                          const TrustQuery& trust_query) {
  std::lock_guard lock(writes());
  const fs::path target = config_dir / config.file;
  const std::vector<DesiredGroup> none;
  const auto& wanted = consent ? desired : none;
  auto current = read_text(target);
  if (!current) return std::unexpected(current.error());
  auto doc = config.named_entry ? reconcile_named_entry(*current, wanted, write)
                                : reconcile_document(*current, wanted, write, !config.codex_trust);
  if (!doc) return std::unexpected(doc.error());
  if (config.codex_trust)
    return apply_codex(config, config_dir, wanted, *doc, consent, write, trust_query);
  HookOutcome out;
  if (doc->text) {
    if (auto r = write_file(target, *doc->text); !r) return std::unexpected(r.error());
    out.changed = true;
  }
  out.installed = consent && (doc->in_sync || doc->text.has_value());
  out.legacy_plugin_enabled = doc->legacy_plugin_enabled;
  out.old_plugin_enabled = doc->old_plugin_enabled;
  return out;
}

}  // namespace tarv::providers
