/*
 * Judges a process by two kinds of evidence: the kernel's exe link for its pid, and a hash of the
 * files in a runtime slot compared with the files it was copied from. The link is read fresh on
 * each call and turned into a verdict by classify_link, which both the service check and the
 * holder check reach through inspect_process. Slot names carry the expected hash, so comparing a
 * copy with its source needs no separate record of the key. Nothing is cached or shared between
 * calls.
 */
#include "service/running_executable.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>

#include "tarv/platform/unique_fd.hpp"

namespace tarv::server::image {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view deleted_suffix = " (deleted)";

// Follows symbolic links, so a link to a regular file counts; a failed stat reads as no file.
bool regular_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool hex_digits(std::string_view text) {
  // Without this a folder named just "core-" would pass as a runtime slot.
  if (text.empty()) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::string trimmed(std::string text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && blank(text[start])) ++start;
  return text.substr(start);
}

// Resolving links lets two routes to one file compare equal; a path that cannot be resolved is
// compared as given.
fs::path canonical_or_same(const fs::path& path) {
  std::error_code ec;
  auto canonical = fs::canonical(path, ec);
  return ec ? path : canonical;
}

// Adds the file's bytes to a running hash in chunks of up to 64 KiB. On an error the state may
// already hold part of the file, so the caller must drop it.
Result<void> feed_file(crypto_hash_sha256_state& state, const fs::path& file) {
  platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    Error e("Cannot open runtime file " + file.string());
    e.causes.push_back(platform::last_system_error().message);
    return std::unexpected(std::move(e));
  }
  std::array<unsigned char, 65536> buf{};
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf.data(), buf.size());
    // A read interrupted by a signal has consumed nothing and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(platform::last_system_error());
    if (n == 0) return {};
    crypto_hash_sha256_update(&state, buf.data(), static_cast<unsigned long long>(n));
  }
}

}  // namespace

// Looks only at the path's text, not the disk: "/x/runtime/core-1a2b/tarv-core" gives
// "/x/runtime/core-1a2b". The 5 skipped here and in runtime_source_matches is the length of
// "core-".
std::optional<fs::path> flat_runtime_slot_of(const fs::path& executable) {
  const fs::path dir = executable.parent_path();
  const std::string name = dir.filename().string();
  if (dir.parent_path().filename() != "runtime") return std::nullopt;
  if (!name.starts_with("core-") || !hex_digits(std::string_view(name).substr(5)))
    return std::nullopt;
  return dir;
}

std::string runtime_mode(const fs::path& executable) {
  // The slot test comes first, so a slot that also holds a manifest is still an external runtime.
  if (flat_runtime_slot_of(executable)) return "external_runtime";
  if (regular_file(executable.parent_path() / "package-manifest.json")) return "in_bundle";
  return "development";
}

Result<std::string> flat_runtime_key(const fs::path& executable) {
  if (!executable.has_parent_path()) return fail("Core executable has no parent directory");
  if (!executable.has_filename()) return fail("Core executable has no valid file name");
  const fs::path dir = executable.parent_path();
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  const unsigned char zero = 0;
  for (std::string_view name :
       {std::string_view("tarv-core"), std::string_view("TARVHookEmitter")}) {
    const fs::path file = dir / name;
    // Only the emitter may be absent; a missing "tarv-core" makes the whole key fail.
    if (name == "TARVHookEmitter" && !fs::exists(file)) continue;
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(name.data()),
                              name.size());
    // The zero bytes mark where name and content end. Changing them, the file order or the digest
    // length gives every existing slot a key that no longer equals its name.
    crypto_hash_sha256_update(&state, &zero, 1);
    if (auto fed = feed_file(state, file); !fed) return std::unexpected(fed.error());
    crypto_hash_sha256_update(&state, &zero, 1);
  }
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  // Sixteen digits are the first 8 of the digest's 32 bytes, in lower case.
  return std::string(hex, 16);
}

SourceMatch runtime_source_matches(const fs::path& executable) {
  auto slot = flat_runtime_slot_of(executable);
  if (!slot) return SourceMatch::not_applicable;
  std::ifstream in(*slot / "host-source.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string source = trimmed(std::move(text));
  // A file that could not be opened leaves the stream failed without end of file, which counts as
  // differing.
  if (!in.good() && !in.eof()) return SourceMatch::differs;
  if (source.empty() || !regular_file(source)) return SourceMatch::differs;
  // The key covers the files in the source's folder, whatever the source file itself is called.
  // The comparison is exact, so a failed key or a slot name of another length or letter case
  // counts as differing.
  auto key = flat_runtime_key(source);
  const std::string slot_key = slot->filename().string().substr(5);
  return key && *key == slot_key ? SourceMatch::matches : SourceMatch::differs;
}

std::optional<std::string> process_link(pid_t pid) {
  if (pid <= 0) return std::nullopt;
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
  // readlink cuts long text silently, so a completely filled buffer may be incomplete and is
  // rejected: 4095 bytes pass, 4096 do not.
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return std::nullopt;
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

std::optional<fs::path> running_executable(pid_t pid) {
  auto link = process_link(pid);
  if (!link) return std::nullopt;
  if (link->ends_with(deleted_suffix)) link->resize(link->size() - deleted_suffix.size());
  return fs::path(*link);
}

bool in_trash(const fs::path& path) {
  fs::path home_trash;
  // A relative XDG_DATA_HOME is ignored in favour of HOME.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
    home_trash = fs::path(data) / "Trash";
  else if (const char* home = std::getenv("HOME"); home && *home == '/')
    home_trash = fs::path(home) / ".local/share/Trash";
  const std::string text = path.lexically_normal().string();
  // The added slash keeps a sibling such as "Trash-old" from matching the "Trash" folder.
  if (!home_trash.empty() && text.starts_with(home_trash.lexically_normal().string() + "/"))
    return true;
  for (const auto& part : path)
    if (part.string() == ".Trash" || part.string().starts_with(".Trash-")) return true;
  return false;
}

// Order decides the message: a deleted file whose path was in the trash reports the trash, and
// either of these outranks a source mismatch. "/opt/a/tarv-core (deleted)" is severed with the
// overwritten message even when match is differs.
Health classify_link(std::string_view link, SourceMatch match) {
  std::string_view path = link;
  const bool deleted = path.ends_with(deleted_suffix);
  if (deleted) path.remove_suffix(deleted_suffix.size());
  if (in_trash(fs::path(path))) return Health{"severed", std::string(trash_message)};
  if (deleted) return Health{"severed", std::string(overwritten_message)};
  if (match == SourceMatch::differs) return Health{"stale", std::string(update_message)};
  return Health{"intact", std::nullopt};
}

std::optional<Health> inspect_process(pid_t pid, SourceMatch match) {
  auto link = process_link(pid);
  if (!link) return std::nullopt;
  return classify_link(*link, match);
}

Health inspect_core_image_health(pid_t pid, const fs::path& executable) {
  const SourceMatch match = runtime_source_matches(executable);
  if (auto seen = inspect_process(pid, match); seen && seen->status != "unknown") return *seen;
  // Reached when the link gave no verdict, so the file on disk stands in for the process.
  if (!regular_file(executable)) return Health{"severed", std::string(missing_message)};
  if (match == SourceMatch::differs) return Health{"stale", std::string(update_message)};
  return Health{"intact", std::nullopt};
}

bool is_holder_stale(pid_t pid, const fs::path& expected_path) {
  if (pid == 0) return false;
  const fs::path expected = canonical_or_same(expected_path);
  // With not_applicable the status can only be severed or intact here; a holder is not compared
  // with a slot's source.
  auto seen = inspect_process(pid, SourceMatch::not_applicable);
  const bool severed = seen && seen->status == "severed";
  auto running = running_executable(pid);
  // The link is read a second time, and the process may have ended in between; the first reading
  // then decides.
  if (!running) return severed;
  if (severed || !regular_file(*running)) return true;
  const fs::path actual = canonical_or_same(*running);
  // A different path counts only for a holder running from a bundle; one in a runtime slot or a
  // development folder is not stale merely for running from elsewhere.
  return runtime_mode(actual) == "in_bundle" && actual != expected;
}

}  // namespace tarv::server::image
