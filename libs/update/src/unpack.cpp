#include "tarv/update/unpack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::platform::updates {

namespace fs = std::filesystem;
using update::Error;

namespace {

struct ReaderFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriterFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;
using Writer = std::unique_ptr<archive, WriterFree>;

std::unexpected<Error> refused(std::string why) {
  return std::unexpected(update::fail("update_unpack_failed", std::move(why)));
}

std::vector<std::string_view> components(std::string_view name) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  while (from <= name.size()) {
    const auto slash = name.find('/', from);
    const auto part = name.substr(from, slash == name.npos ? name.npos : slash - from);
    if (!part.empty() && part != ".") out.push_back(part);
    if (slash == name.npos) break;
    from = slash + 1;
  }
  return out;
}

// A relative name without "..": stays inside the folder by construction.
bool safe_name(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  for (auto part : components(name))
    if (part == "..") return false;
  return !components(name).empty();
}

// Whether a symbolic link at `name` pointing to `target` stays inside the
// folder. Its leading ".." steps climb real folders (libarchive refuses to
// write through a link), so counting them against the link's depth is
// exact; a ".." after a named step could climb out of a linked folder, so
// it is refused. Every link is held to this rule, so following a chain of
// them never leaves the folder either.
bool link_stays_inside(std::string_view name, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  const std::size_t depth = components(name).size() - 1;
  std::size_t up = 0;
  bool named = false;
  for (auto part : components(target)) {
    if (part != "..") {
      named = true;
    } else if (named || ++up > depth) {
      return false;
    }
  }
  return true;
}

}  // namespace

update::Result<void> unpack(const fs::path& archive_path, const fs::path& where) {
  std::error_code ec;
  fs::create_directories(where, ec);
  // Entries are written under the folder's real path: libarchive refuses to
  // write through any link on the way, including one above the folder.
  const fs::path dest = ec ? where : fs::canonical(where, ec);
  if (ec) return std::unexpected(update::fail("update_unpack_failed", ec.message()));

  Reader in(archive_read_new());
  Writer out(archive_write_disk_new());
  if (!in || !out) return refused("out of memory");
  archive_read_support_filter_gzip(in.get());
  archive_read_support_filter_none(in.get());
  archive_read_support_format_tar(in.get());
  archive_read_support_format_gnutar(in.get());
  if (archive_read_open_filename(in.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK)
    return refused(archive_error_string(in.get()) ? archive_error_string(in.get()) : "unreadable");
  // libarchive's own guards as a second line behind the checks below (the
  // names it sees are absolute: the folder's path comes first).
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT);

  for (;;) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return refused(archive_error_string(in.get()));
    const char* raw = archive_entry_pathname(entry);
    const std::string name = raw ? raw : "";
    if (!safe_name(name)) return refused("unsafe name: " + name);
    const auto type = archive_entry_filetype(entry);
    const char* hard = archive_entry_hardlink(entry);
    if (hard != nullptr) {
      if (!safe_name(hard)) return refused("link leaves the folder: " + name);
      archive_entry_set_hardlink(entry, (dest / hard).c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      if (target == nullptr || !link_stays_inside(name, target))
        return refused("link leaves the folder: " + name);
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return refused("not a file, folder or link: " + name);
    }
    archive_entry_set_pathname(entry, (dest / name).c_str());
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
    archive_entry_set_uid(entry, 0);
    archive_entry_set_gid(entry, 0);
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
      return refused(archive_error_string(out.get()));
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
      const int d = archive_read_data_block(in.get(), &block, &size, &offset);
      if (d == ARCHIVE_EOF) break;
      if (d != ARCHIVE_OK) return refused(archive_error_string(in.get()));
      if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK)
        return refused(archive_error_string(out.get()));
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
      return refused(archive_error_string(out.get()));
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK) return refused(archive_error_string(out.get()));
  return {};
}

}  // namespace tarv::platform::updates
