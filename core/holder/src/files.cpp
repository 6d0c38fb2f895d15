/*
 * Names, writes and reads the holder's files, most of them siblings of the spec's ready path that
 * differ in extension. Checkpoints and atomic files are written in full under a fresh temporary
 * name and then renamed, so a reader finds either the old content or the new. A checkpoint is one
 * file: an eight-byte length, the welcome's text and the screen snapshot; a finished session is a
 * pair, exit.json and vt. Both readers validate the welcome against the spec and check the
 * snapshot's size and hash before returning anything.
 */
#include "tarv/holder/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <limits>

#include <sodium.h>

#include "tarv/platform/private_files.hpp"
#include "tarv/platform/random_uuid.hpp"
#include "tarv/platform/unique_fd.hpp"
#include "tarv/platform/write_all.hpp"

namespace tarv::holder {

using platform::UniqueFd;

namespace {

// Gives 0 to 15, with 'b' and 'B' both 11, and -1 for anything that is not a hex digit.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The 32 lower-case hex digits of a UUID in any standard text form.
std::optional<std::string> uuid_digits(std::string_view s) {
  if (s.size() > 9) {
    std::string prefix(s.substr(0, 9));
    for (auto& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (prefix == "urn:uuid:") s.remove_prefix(9);
  }
  // 38 characters are the 36 of the dashed form plus two braces.
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  std::string out;
  if (s.size() == 36) {
    for (std::size_t i = 0; i < 36; ++i) {
      // Dashes belong at exactly these four places, which leaves 36 - 4 = 32 digits.
      const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
      if (dash) {
        if (s[i] != '-') return std::nullopt;
        continue;
      }
      if (hex_value(s[i]) < 0) return std::nullopt;
      out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(s[i]))));
    }
    return out;
  }
  if (s.size() == 32) {
    for (char c : s) {
      if (hex_value(c) < 0) return std::nullopt;
      out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
  }
  return std::nullopt;
}

// The temporary sibling: the last extension replaced by "tmp-<uuid>".
std::string temporary_for(const std::string& path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  const std::string tail = "tmp-" + uuid_v4();
  // A dot before the last slash belongs to a directory: /run/a.d/state gets its tail appended,
  // while /run/h-1.json becomes /run/h-1.tmp- and the UUID. Either way the file stays in the
  // target's directory, as rename() cannot cross file systems.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return path + "." + tail;
  return path.substr(0, dot + 1) + tail;
}

std::uint64_t le64(const char* p) {
  std::uint64_t v = 0;
  // The cast matters where char is signed: a byte such as FF would otherwise widen to a negative
  // number and set all the higher bits.
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

bool snapshot_matches(const Welcome& w, std::string_view snapshot) {
  // The size is compared first, so a truncated snapshot is refused without being hashed.
  return snapshot.size() == w.snapshot_bytes && sha256_hex(snapshot) == w.snapshot_sha256;
}

}  // namespace

// Different spellings of one UUID share a key: with or without braces, dashes or capitals,
// 12345678-9ABC and so on gives 123456789abc. Any other id is hashed, so its own characters, a
// slash for instance, do not reach the file name.
std::string file_key(std::string_view launch_id) {
  if (auto digits = uuid_digits(launch_id)) return digits->substr(0, 12);
  return sha256_hex(launch_id).substr(0, 12);
}

// An empty dir gives names relative to the working directory, since no slash is added then.
Paths paths(std::string_view dir, std::string_view launch_id) {
  std::string base(dir);
  if (!base.empty() && base.back() != '/') base.push_back('/');
  base += "h-" + file_key(launch_id);
  return {base + ".sock", base + ".ready", base + ".json"};
}

// Replaces the last extension, or adds one if the file name has none: /run/h-1.ready with
// exit.json becomes /run/h-1.exit.json. A dot in a directory name is left alone.
std::string sibling(std::string_view ready, std::string_view extension) {
  std::string path(ready);
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  path.push_back('.');
  path += extension;
  return path;
}

std::string uuid_v4() { return platform::random_uuid(); }

namespace {

// The file's bytes are the parts one after the other, written where they
// lie: a checkpoint's screen is megabytes, and a printing holder that
// copied it behind its header held it twice.
Status create_private_exclusive_of(const std::string& path,
                                   std::initializer_list<std::string_view> parts, Flush flush) {
  auto fd = platform::private_file(path, true);
  if (!fd) return fail(path + ": " + fd.error().message);
  for (std::string_view part : parts)
    if (!platform::write_all(fd->get(), part)) return fail_errno(errno, "write");
  // Flushed before any rename by the callers, so that with to_disk the final name is not given to
  // data still waiting in memory.
  if (flush == Flush::to_disk && ::fsync(fd->get()) != 0) return fail_errno(errno, "fsync " + path);
  // Ownership is released first so that the descriptor is not closed twice, and a failing close()
  // counts as a failed write.
  if (::close(fd->release()) != 0) return fail_errno(errno, "close " + path);
  return {};
}

}  // namespace

// A failure after the file was created can leave a partial file behind; removing it is the
// caller's task, as atomic_file() shows.
Status create_private_exclusive(const std::string& path, std::string_view bytes, Flush flush) {
  return create_private_exclusive_of(path, {bytes}, flush);
}

Status atomic_file(const std::string& path, std::string_view bytes, Flush flush) {
  const std::string temporary = temporary_for(path);
  // A write that failed (a full disk) or a rename refused leaves nothing
  // behind: the temporary name is fresh, so it is this call's own file.
  if (auto w = create_private_exclusive(temporary, bytes, flush); !w) {
    ::unlink(temporary.c_str());
    return w;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    // Saved at once because unlink() may overwrite errno.
    const int err = errno;
    ::unlink(temporary.c_str());
    return fail_errno(err, "rename " + path);
  }
  return {};
}

// The welcome must describe this very snapshot, or checkpoint() will refuse the file by its size
// or hash.
Status write_checkpoint(const Spec& spec, const Welcome& welcome, std::string_view snapshot) {
  // Eight bytes are held open for the length, which is known only once the text is appended.
  std::string head(8, '\0');
  head += write_welcome(welcome);
  const std::uint64_t n = head.size() - 8;
  // Low byte first, as le64() reads it: a welcome of 300 bytes stores 300 & 255 = 2C, then 300 >>
  // 8 = 01, then zeros.
  for (int i = 0; i < 8; ++i) head[i] = static_cast<char>((n >> (8 * i)) & 0xFF);

  const std::string target = sibling(spec.ready, "checkpoint");
  const std::string temporary = temporary_for(target);
  if (auto w = create_private_exclusive_of(temporary, {head, snapshot}, Flush::to_disk); !w) {
    ::unlink(temporary.c_str());
    return w;
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    // The existing checkpoint may be the only saved screen of a running
    // program: keep it, drop the new one and try again on a later pass.
    const int err = errno;
    ::unlink(temporary.c_str());
    return fail_errno(err, "rename " + target);
  }
  return {};
}

// The error is a plain errno value, which lets checkpoint() tell a missing file from an unreadable
// one.
std::expected<std::string, int> read_file(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(errno);
  // Nothing the holder reads is larger than a checkpoint (8 + JSON + 16 MiB).
  constexpr std::size_t limit = 64u * 1024 * 1024;
  // Read straight into the string: the pages a buffer on the stack
  // reaches (64 kB down, for the spec read at start) stay the holder's
  // for as long as it runs.
  std::string out;
  std::size_t used = 0;
  for (;;) {
    // Grows 8192, 16384 and so on, up to one byte past the limit. That extra byte separates a file
    // of exactly 64 MiB, whose next read returns 0, from a larger one, which ends in EFBIG. It
    // also keeps read() from being called with no room, when its 0 would look like the end.
    if (used == out.size()) out.resize(std::min(std::max<std::size_t>(used * 2, 8192), limit + 1));
    const ssize_t n = ::read(fd.get(), out.data() + used, out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
    if (used > limit) return std::unexpected(EFBIG);
  }
  out.resize(used);
  return out;
}

// No checkpoint is a normal result, an empty optional; a file that exists but fails a check is an
// error.
Result<std::optional<Saved>> checkpoint(const Spec& spec) {
  const std::string path = sibling(spec.ready, "checkpoint");
  auto bytes = read_file(path);
  if (!bytes) {
    if (bytes.error() == ENOENT) return std::optional<Saved>{};
    return fail_errno(bytes.error(), path);
  }
  const std::string& file = *bytes;
  if (file.size() < 8) return fail("checkpoint header missing");
  const std::uint64_t n = le64(file.data());
  // Written as a subtraction because 8 + n could wrap around for a huge n; the size check above
  // keeps the right side from going below zero.
  if (n > file.size() - 8) return fail("checkpoint header truncated");
  auto welcome = read_welcome(std::string_view(file).substr(8, n));
  if (!welcome) return std::unexpected(welcome.error());
  if (auto v = welcome->validate(spec); !v) return std::unexpected(v.error());
  std::string_view snapshot = std::string_view(file).substr(8 + n);
  if (!snapshot_matches(*welcome, snapshot)) return fail("checkpoint snapshot mismatch");
  return std::optional<Saved>{Saved{std::move(*welcome), std::string(snapshot)}};
}

// The exit record decides: without it the session counts as not completed, but once it is there a
// missing vt file is an error.
Result<std::optional<Saved>> completed(const Spec& spec) {
  const std::string record = sibling(spec.ready, "exit.json");
  const std::string vt = sibling(spec.ready, "vt");
  struct stat st {};
  if (::stat(record.c_str(), &st) != 0) return std::optional<Saved>{};
  auto bytes = read_file(record);
  if (!bytes) return fail_errno(bytes.error(), record);
  auto welcome = read_welcome(*bytes);
  if (!welcome) return std::unexpected(welcome.error());
  if (auto v = welcome->validate(spec); !v) return std::unexpected(v.error());
  // Either field is enough, as a program may have ended without an exit code being known.
  if (!welcome->exit_code && !welcome->exited)
    return fail("checkpoint has no physical exit evidence");
  auto snapshot = read_file(vt);
  if (!snapshot) return fail_errno(snapshot.error(), vt);
  if (!snapshot_matches(*welcome, *snapshot)) return fail("checkpoint snapshot mismatch");
  return std::optional<Saved>{Saved{std::move(*welcome), std::move(*snapshot)}};
}

// Unknown values are written as null, so the set of fields stays the same. The text contains the
// auth token and so belongs only in a private file.
std::string started_marker(const Spec& spec, std::uint32_t holder_pid,
                           const std::optional<std::string>& holder_start_key) {
  json::Object o;
  o.set("host_id", json::Value(spec.host_id));
  o.set("session_id", json::Value(spec.session_id));
  o.set("launch_id", json::Value(spec.launch_id));
  o.set("auth_token", json::Value(spec.auth_token));
  o.set("holder_pid", json::Value(std::uint64_t{holder_pid}));
  o.set("boot_id", spec.boot_id ? json::Value(*spec.boot_id) : json::Value(nullptr));
  o.set("holder_start_key",
        holder_start_key ? json::Value(*holder_start_key) : json::Value(nullptr));
  return json::to_text(json::Value(std::move(o)));
}

// Unlike the started marker, this record carries no token.
std::string ready_record(const Spec& spec, std::uint32_t pid, std::uint32_t holder_pid) {
  json::Object o;
  o.set("version", json::Value(std::uint64_t{welcome_version}));
  o.set("launch_id", json::Value(spec.launch_id));
  o.set("pid", json::Value(std::uint64_t{pid}));
  o.set("holder_pid", json::Value(std::uint64_t{holder_pid}));
  return json::to_text(json::Value(std::move(o)));
}

}  // namespace tarv::holder
