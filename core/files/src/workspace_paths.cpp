// Workspace roots and confinement: every caller path is canonicalised
// (realpath resolves each component and link in turn) and must keep the
// root as a component-wise prefix.

#include "tarv/files/workspace_paths.hpp"

#include <dirent.h>
#include <sodium.h>
#include <sys/stat.h>
#include <utf8proc.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "tarv/protocol/file_text.hpp"

namespace tarv::files {

namespace {

// realpath(3) as an outcome carrying errno.
std::expected<path, int> real_path(const path& p) {
  char* resolved = ::realpath(p.c_str(), nullptr);
  if (resolved == nullptr) return std::unexpected(errno);
  path out(resolved);
  std::free(resolved);
  return out;
}

// A name that is not valid UTF-8 travels as text with its bad bytes
// replaced by U+FFFD. A requested component holding that replacement and
// naming nothing as it is stands for the one entry of its folder whose
// replaced name it is; more than one such entry is refused, never guessed.
constexpr std::string_view replacement = "\xEF\xBF\xBD";

Outcome<path> with_original_names(const path& joined) {
  path out;
  for (const auto& part : joined) {
    const path candidate = out / part;
    struct stat st {};
    if (part.native().find(replacement) == std::string::npos ||
        ::lstat(candidate.c_str(), &st) == 0) {
      out = candidate;
      continue;
    }
    std::optional<std::string> found;
    if (DIR* dir = ::opendir(out.c_str())) {
      bool twice = false;
      while (const dirent* ent = ::readdir(dir)) {
        const std::string_view name = ent->d_name;
        if (valid_utf8(name) || lossy_text(name) != part.native()) continue;
        twice = twice || found.has_value();
        found = std::string(name);
      }
      ::closedir(dir);
      if (twice) return fail("path_ambiguous: more than one name reads " + part.native());
    }
    out = found ? out / *found : candidate;
  }
  return out;
}

bool has_parent_reference(std::string_view requested) {
  for (const auto& part : path(requested))
    if (part == "..") return true;
  return false;
}

}  // namespace

std::string map_io_error(int error_number) {
  const std::string text = std::strerror(error_number);
  if (error_number == EACCES || error_number == EPERM)
    return "workspace_permission_denied: " + text;
  return text;
}

Outcome<path> workspace(std::string_view cwd) {
  if (cwd.empty() || cwd.front() != '/') return fail("workspace_must_be_absolute");
  auto root = real_path(path(cwd));
  if (!root) return fail(map_io_error(root.error()));
  struct stat st {};
  if (::stat(root->c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return fail("workspace_not_a_directory");
  return *root;
}

bool within(const path& outer, const path& inner) {
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty() && std::next(o) == outer.end()) break;  // trailing separator
    if (i == inner.end() || *o != *i) return false;
  }
  return true;
}

Outcome<path> resolve(const path& root, std::string_view requested, bool allow_missing) {
  if (has_parent_reference(requested)) return fail("path_outside_workspace");
  const path joined = !requested.empty() && requested.front() == '/' ? path(requested)
                      : requested.empty()                            ? root
                                                                     : root / path(requested);
  auto original = with_original_names(joined);
  if (!original) return fail(original.error());
  const path& wanted = *original;
  auto resolved = real_path(wanted);
  if (!resolved) {
    if (!allow_missing || resolved.error() != ENOENT) return fail(map_io_error(resolved.error()));
    path trimmed = wanted;
    if (!trimmed.has_filename()) trimmed = trimmed.parent_path();
    if (!trimmed.has_parent_path() || trimmed.parent_path() == trimmed)
      return fail("missing_parent");
    auto parent = real_path(trimmed.parent_path());
    if (!parent) return fail(map_io_error(parent.error()));
    if (!trimmed.has_filename()) return fail("missing_filename");
    resolved = *parent / trimmed.filename();
  }
  if (!within(root, *resolved)) return fail("path_outside_workspace");
  return *resolved;
}

std::string relative(const path& root, const path& resolved) {
  const std::string r = root.native();
  const std::string p = resolved.native();
  std::string rest;
  if (within(root, resolved)) {
    rest = p.substr(std::min(p.size(), r.size()));
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  } else {
    rest = p;
  }
  std::string text = lossy_text(rest);
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

std::size_t content_prefix(std::string_view text) {
  return protocol::escaped_prefix(text, kTextBudget);
}

std::string digest(std::string_view bytes) {
  unsigned char d[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(d, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (const unsigned char b : d) {
    out.push_back(hex[b >> 4]);
    out.push_back(hex[b & 15]);
  }
  return out;
}

std::uint64_t nanoseconds(std::int64_t seconds, std::int64_t nanos) {
  if (seconds < 0) return 0;
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  const auto s = static_cast<std::uint64_t>(seconds);
  if (s > (max - static_cast<std::uint64_t>(nanos)) / 1'000'000'000ULL) return max;
  return s * 1'000'000'000ULL + static_cast<std::uint64_t>(nanos);
}

bool valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(bytes.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(bytes.size());
  while (left > 0) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      --left;
      continue;
    }
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) return false;
    p += n;
    left -= n;
  }
  return true;
}

std::string lossy_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(bytes.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(bytes.size());
  while (left > 0) {
    if (*p < 0x80) {
      out.push_back(static_cast<char>(*p++));
      --left;
      continue;
    }
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {
      out += "\xEF\xBF\xBD";
      ++p;
      --left;
      continue;
    }
    out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
    p += n;
    left -= n;
  }
  return out;
}

}  // namespace tarv::files
