/*
 * Lets a remote caller find, inspect and read files in pieces, limited to session folders and a
 * few user folders such as Desktop and Downloads. resolve turns free text into a file and answers
 * with a folder and relative path, or with a grant id for a file outside the session folders. stat
 * and read_chunk take that reference back through resolve_ref, which repeats the access checks,
 * and then open the file and verify the descriptor before using it. Grants and image previews live
 * in two bounded maps in memory, each behind its own mutex and each evicting the entry unused for
 * longest.
 */
#include "phone_link/remote_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

#include "previews/image_preview.hpp"
#include "tarv/files/remote_images.hpp"
#include "tarv/files/workspace_paths.hpp"
#include "tarv/platform/unique_fd.hpp"
#include "tarv/remote/base64.hpp"
#include "tarv/remote/key.hpp"
#include "tarv/repository/repository.hpp"
#include "tarv/text/utf8.hpp"

namespace tarv::server {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Counted from the last resolve of the file; reading through a grant does not extend it.
constexpr auto grant_life = 1800s;
constexpr std::uint32_t default_chunk = 196'608;
constexpr std::uint32_t chunk_limit = 262'144;
// Both limits apply to the preview cache at once: the number of JPEGs and the sum of their sizes.
constexpr std::size_t preview_entries = 8;
constexpr std::size_t preview_bytes = 16'777'216;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Walks from sequence to sequence by the decoded length and stops at the first invalid one; an
// empty string passes.
bool is_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto step = text::decode_utf8(s, i);
    if (!step.valid()) return false;
    i += step.length;
  }
  return true;
}

// A variable that is set but empty counts as missing, so the next name is tried.
std::optional<fs::path> home() {
  for (const char* name : {"HOME", "USERPROFILE"})
    if (const char* v = std::getenv(name); v && *v) return fs::path(v);
  return std::nullopt;
}

Error map_io_error(const std::error_code& ec) {
  if (ec == std::errc::no_such_file_or_directory) return Error("remote_file_not_found");
  if (ec == std::errc::permission_denied)
    return Error("workspace_permission_denied: " + ec.message());
  return Error(ec.message());
}

// ELOOP comes from O_NOFOLLOW in open_checked. Callers pass errno straight after the failed call,
// before another call can overwrite it.
Error errno_error(int err) {
  // A link where the checked file was is somebody else's file.
  if (err == ELOOP) return Error("path_outside_workspace");
  return map_io_error(std::error_code(err, std::generic_category()));
}

// XDG_DESKTOP_DIR and XDG_DOWNLOAD_DIR of the user's folder settings.
std::vector<fs::path> xdg_user_dirs(const fs::path& home_dir) {
  fs::path config = home_dir / ".config";
  // A relative XDG_CONFIG_HOME is ignored and ~/.config stays in force.
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && *c && fs::path(c).is_absolute())
    config = c;
  std::vector<fs::path> out;
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    // The keys include the opening quote, so what remains is the value and its closing quote.
    // XDG_DOWNLOAD_DIR="$HOME/dl" leaves $HOME/dl" and, after pop_back, adds "dl" below the home
    // folder. Lines in another form are skipped.
    for (std::string_view key : {"XDG_DESKTOP_DIR=\"", "XDG_DOWNLOAD_DIR=\""}) {
      if (!line.starts_with(key)) continue;
      std::string value = line.substr(key.size());
      if (value.empty() || value.back() != '"') continue;
      value.pop_back();
      // Cuts six characters, the slash included: joining a path that starts with "/" would replace
      // the home folder instead of extending it.
      if (value.starts_with("$HOME/"))
        out.push_back(home_dir / value.substr(6));
      else if (value.starts_with("/"))
        out.push_back(value);
    }
  }
  return out;
}

// Built anew on each call, so changed settings and folders count at once. Without a home folder
// the list is empty and nothing outside the session folders is reachable.
std::vector<fs::path> allowed_roots() {
  std::vector<fs::path> roots;
  auto h = home();
  if (!h) return roots;
  std::vector<fs::path> candidates = {*h / "Desktop", *h / "Downloads", *h / "桌面", *h / "下载"};
  for (auto& p : xdg_user_dirs(*h)) candidates.push_back(p);
  for (const auto& c : candidates) {
    std::error_code ec;
    auto canonical = fs::canonical(c, ec);
    // Skips folders that do not exist, and those that resolve to the home path or to "/": as a
    // root, either would expose far more than the folder it stands for.
    if (ec || canonical == *h || canonical == "/") continue;
    if (std::find(roots.begin(), roots.end(), canonical) == roots.end()) roots.push_back(canonical);
  }
  return roots;
}

// Looks at each component, not just the file name: "src/.git/config" is hidden because of ".git".
// Expects a path relative to the allowed root, so that dots above the root do not count.
bool hidden_or_keychain(const fs::path& relative) {
  for (const auto& part : relative) {
    const std::string name = part.string();
    if (name.empty() || name.starts_with(".") || lower(name) == "keychains") return true;
  }
  return false;
}

// Whole milliseconds since the epoch: 1 s and 500,000,000 ns give 1500. Times before 1970 become
// 0. The value serves both as the version a client sends back and as part of the preview cache
// key.
std::uint64_t modified_ms_of(const struct stat& st) {
  const auto ms =
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Opens `file` for reading without following a link at its end and checks
// that the descriptor really is that file.
Result<platform::UniqueFd> open_checked(const fs::path& file) {
  // O_NONBLOCK keeps the open from hanging on a pipe without a writer; regular_file rejects such a
  // file only afterwards.
  platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return std::unexpected(errno_error(errno));
  std::error_code ec;
  // O_NOFOLLOW guards only the last component. Comparing the descriptor's real path also catches a
  // parent folder that was swapped for a link since the check. `file` must therefore be canonical,
  // or the comparison fails.
  auto real = fs::read_symlink("/proc/self/fd/" + std::to_string(fd.get()), ec);
  if (ec || real != file) return fail("path_outside_workspace");
  return fd;
}

// A workspace file is described by folder and relative path, a granted one only by its id and
// name, so its location is not sent.
protocol::RemoteFileInfo file_info(const RemoteFileStore::Reference& ref, const struct stat& st) {
  protocol::RemoteFileInfo info;
  info.kind = ref.kind;
  if (ref.kind == "workspace") {
    info.cwd = ref.cwd;
    info.path = ref.shown;
  } else {
    info.grant_id = ref.grant_id;
  }
  info.name = ref.file.filename().empty() ? "file" : ref.file.filename().string();
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.modified_ms = modified_ms_of(st);
  info.mime = detect_mime(ref.file);
  info.previewable_image = protocol::remote_file_previewable_image(info.mime, info.size);
  info.max_bytes = protocol::remote_file_max_bytes_for_mime(info.mime);
  return info;
}

// Asks the open descriptor and not the path, so type, size and time belong to the very file that
// will be read.
Result<struct stat> regular_file(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(errno_error(errno));
  if (!S_ISREG(st.st_mode)) return fail("not_a_regular_file");
  return st;
}

// The text without an editor's line anchor or ":line[:column]" suffix.
std::optional<std::string> without_line_suffix(const std::string& text) {
  // "a.cpp#L12" becomes "a.cpp"; a text that starts with "#L" is left alone, as nothing would
  // remain.
  if (auto at = text.find("#L"); at != std::string::npos && at > 0) return text.substr(0, at);
  std::string s = text;
  // Two rounds, for column and line: "src/a.cpp:10:5" loses ":5", then ":10". A part that is empty
  // or not all digits ends the loop.
  for (int groups = 0; groups < 2; ++groups) {
    auto colon = s.rfind(':');
    if (colon == std::string::npos || colon + 1 == s.size()) break;
    if (!std::all_of(s.begin() + static_cast<std::ptrdiff_t>(colon) + 1, s.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      break;
    // A single letter before the colon is read as a drive letter, not as a file name with a line
    // number.
    if (colon == 1 && std::isalpha(static_cast<unsigned char>(s[0]))) break;
    s = s.substr(0, colon);
  }
  // No value means that nothing was removed, which spares the caller a second identical search.
  if (s == text) return std::nullopt;
  return s;
}

Result<std::string> decode_file_uri(std::string_view text) {
  std::string_view rest = text.substr(5);
  if (rest.empty() || rest.front() != '/') return fail("invalid_params: invalid file uri");
  std::string_view path = rest;
  if (rest.starts_with("//")) {
    auto after = rest.substr(2);
    auto slash = after.find('/');
    const std::string authority = lower(after.substr(0, slash));
    if (!authority.empty() && authority != "localhost" && authority != "127.0.0.1")
      return fail("path_outside_workspace");
    path = slash == std::string_view::npos ? std::string_view{} : after.substr(slash);
  }
  // Cut before decoding, so an escaped "%3F" or "%23" stays part of the file name: "/tmp/a%20b?x"
  // yields "/tmp/a b".
  path = path.substr(0, path.find_first_of("?#"));
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // An incomplete or non-hexadecimal escape is copied literally instead of failing the whole
    // path.
    if (path[i] == '%' && i + 2 < path.size() + 0 && i + 2 <= path.size() - 1 &&
        std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(path.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += path[i];
    }
  }
  // Checked after decoding, because escapes can produce arbitrary bytes.
  if (!is_utf8(out)) return fail("invalid_params: invalid utf-8 path");
  return out;
}

}  // namespace

// The extension decides where it is known, whatever the contents; the file is opened only when the
// extension is missing or in neither table.
std::string detect_mime(const fs::path& file) {
  static const std::map<std::string, std::string, std::less<>> by_extension = {
      {"png", "image/png"},          {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},          {"webp", "image/webp"},       {"bmp", "image/bmp"},
      {"ico", "image/x-icon"},       {"svg", "image/svg+xml"},     {"heic", "image/heic"},
      {"heif", "image/heic"},        {"mp4", "video/mp4"},         {"m4v", "video/mp4"},
      {"mov", "video/quicktime"},    {"mkv", "video/x-matroska"},  {"avi", "video/x-msvideo"},
      {"webm", "video/webm"},        {"mp3", "audio/mpeg"},        {"wav", "audio/wav"},
      {"m4a", "audio/mp4"},          {"aac", "audio/aac"},         {"aif", "audio/aiff"},
      {"aiff", "audio/aiff"},        {"caf", "audio/x-caf"},       {"ogg", "audio/ogg"},
      {"oga", "audio/ogg"},          {"opus", "audio/ogg"},        {"flac", "audio/flac"},
      {"pdf", "application/pdf"},    {"json", "application/json"}, {"htm", "text/html"},
      {"html", "text/html"},         {"md", "text/markdown"},      {"mdx", "text/markdown"},
      {"markdown", "text/markdown"}, {"csv", "text/csv"}};
  static const std::vector<std::string_view> plain = {
      "c",   "h",   "rs",  "ts",  "js",  "py",  "sh",  "go",   "kt",   "txt",  "log",
      "tsx", "jsx", "yml", "css", "xml", "sql", "cpp", "yaml", "toml", "java", "swift"};
  std::string ext = file.extension().string();
  if (!ext.empty()) ext = lower(ext.substr(1));
  if (!ext.empty() && is_utf8(ext)) {
    if (auto it = by_extension.find(ext); it != by_extension.end()) return it->second;
    if (std::find(plain.begin(), plain.end(), ext) != plain.end()) return "text/plain";
  }
  std::ifstream in(file, std::ios::binary);
  char head[16] = {};
  in.read(head, sizeof head);
  // Passes on only the bytes really read, so a shorter file does not contribute the zero padding
  // of the buffer.
  const auto kind =
      files::image_kind(std::string_view(head, static_cast<std::size_t>(in.gcount())));
  if (kind == "png") return "image/png";
  if (kind == "jpg") return "image/jpeg";
  if (kind == "gif") return "image/gif";
  if (kind == "webp") return "image/webp";
  return "application/octet-stream";
}

// Works on path text alone, so the path must already be canonical: a link or ".." left in it would
// defeat the comparison. A file hidden below one root may still be visible below another, hence
// the loop goes on.
bool is_safe_external_output(const fs::path& canonical) {
  for (const auto& root : allowed_roots()) {
    auto rel = canonical.lexically_relative(root);
    if (rel.empty() || rel.native().starts_with("..") || rel == ".") continue;
    if (!hidden_or_keychain(rel)) return true;
  }
  return false;
}

// Asking again for the same file as the same caller renews the existing grant and returns its id,
// so repeated requests do not fill the map.
Result<std::string> RemoteFileStore::grant(const std::string& caller, const fs::path& file) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(grants_mutex_);
  // Expired grants go first, so they are neither renewed nor counted against the limit.
  std::erase_if(grants_, [&](const auto& g) { return g.second.expires_at <= now; });
  for (auto& [id, g] : grants_) {
    if (g.caller == caller && g.path == file) {
      g.expires_at = now + grant_life;
      g.last_used = now;
      return id;
    }
  }
  // A full map does not refuse the new grant: the one unused for longest gives way, and its id
  // becomes invalid early.
  if (grants_.size() >= grant_limit) {
    auto oldest = std::min_element(
        grants_.begin(), grants_.end(),
        [](const auto& a, const auto& b) { return a.second.last_used < b.second.last_used; });
    grants_.erase(oldest);
  }
  auto bytes = remote::random();
  if (!bytes) return fail(bytes.error().text());
  static constexpr char hex[] = "0123456789abcdef";
  std::string id;
  for (auto b : *bytes) {
    id += hex[b >> 4];
    id += hex[b & 15];
  }
  grants_[id] = Grant{caller, file, now + grant_life, now};
  return id;
}

// Works in stages: clean the text, find an existing file, assign it to a session folder or grant
// it, then open it to confirm that it is a regular file. The descriptor is closed on return; later
// calls start again from the reference.
Result<protocol::RemoteFileInfo> RemoteFileStore::resolve(
    repository::Repository& repo, const std::string& caller,
    const protocol::RemoteFileResolveParams& params) {
  std::string text = params.path;
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.erase(text.begin());
  while (!text.empty() && blank(text.back())) text.pop_back();
  if (text.empty() || text.size() > 4096 || std::any_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
      }))
    return fail("invalid_params: invalid file path");
  if (lower(text.substr(0, 5)) == "file:") {
    auto decoded = decode_file_uri(text);
    if (!decoded) return std::unexpected(decoded.error());
    text = *decoded;
  }
  auto folders = repo.session_folders();
  if (!folders) return fail(folders.error().message());
  std::optional<std::string> base;
  // A folder that is not literally one of the session folders is ignored, not refused. Relative
  // text then has no candidates and ends as "remote_file_not_found".
  if (params.cwd && std::find(folders->begin(), folders->end(), *params.cwd) != folders->end())
    base = params.cwd;

  auto candidates_of = [&](const std::string& t) {
    std::vector<fs::path> out;
    if (t.starts_with("~/") || t.starts_with("~\\")) {
      if (auto h = home())
        out.push_back(*h / t.substr(2));
      else
        out.push_back(t);
    } else if (fs::path(t).is_absolute()) {
      out.push_back(t);
    } else if (base) {
      out.push_back(fs::path(*base) / t);
      // Text may repeat the folder's own name. With base "/w/app", "app/src/a.c" is tried as
      // "/w/app/app/src/a.c" first and then as "/w/app/src/a.c".
      const std::string name = fs::path(*base).filename().string();
      if (!name.empty() && t.size() > name.size() + 1 && t.starts_with(name) &&
          (t[name.size()] == '/' || t[name.size()] == '\\'))
        out.push_back(fs::path(*base) / t.substr(name.size() + 1));
    }
    return out;
  };
  std::optional<fs::path> found;
  for (const auto& candidate : candidates_of(text)) {
    std::error_code ec;
    // canonical fails for a missing file, so it doubles as the existence test, and it resolves
    // links before the access checks below.
    auto c = fs::canonical(candidate, ec);
    if (!ec) {
      found = c;
      break;
    }
  }
  // The suffix is removed only after the full text has failed, so a file really named "notes:10"
  // is still found.
  if (!found) {
    if (auto shorter = without_line_suffix(text)) {
      for (const auto& candidate : candidates_of(*shorter)) {
        std::error_code ec;
        auto c = fs::canonical(candidate, ec);
        if (!ec) {
          found = c;
          break;
        }
      }
    }
  }
  if (!found) return fail("remote_file_not_found");

  Reference ref{*found, "workspace", {}, {}, {}};
  // The requested folder goes first: the comparison of depths below is strict, so it wins over
  // another root of equal depth.
  std::vector<std::string> roots;
  if (base) roots.push_back(*base);
  for (const auto& f : *folders)
    if (!base || f != *base) roots.push_back(f);
  std::size_t depth = 0;
  bool inside = false;
  for (const auto& root : roots) {
    std::error_code ec;
    auto canonical_root = fs::canonical(root, ec);
    if (ec || !files::within(canonical_root, *found) || canonical_root == *found) continue;
    const auto d =
        static_cast<std::size_t>(std::distance(canonical_root.begin(), canonical_root.end()));
    // The innermost folder wins. For "/w/app/a.c" the roots "/w" (2 components) and "/w/app" (3)
    // both match, and the result is cwd "/w/app" with path "a.c".
    if (!inside || d > depth) {
      inside = true;
      depth = d;
      // Keeps the folder as the repository spells it, not its canonical form, because resolve_ref
      // looks this string up there again.
      ref.cwd = root;
      ref.shown = files::relative(canonical_root, *found);
    }
  }
  if (inside) {
    // Hidden folders stay hidden even in a project set to the home folder.
    if (hidden_or_keychain(fs::path(ref.shown))) return fail("path_outside_workspace");
  } else {
    if (!is_safe_external_output(*found)) return fail("path_outside_workspace");
    auto id = grant(caller, *found);
    if (!id) return std::unexpected(id.error());
    ref.kind = "grant";
    ref.grant_id = *id;
  }
  auto fd = open_checked(*found);
  if (!fd) return std::unexpected(fd.error());
  auto st = regular_file(fd->get());
  if (!st) return std::unexpected(st.error());
  return file_info(ref, *st);
}

// A non-empty grant id takes precedence, and folder and path are then ignored. Both branches check
// access anew, so a reference handed out earlier gives no lasting right.
Result<RemoteFileStore::Reference> RemoteFileStore::resolve_ref(
    repository::Repository& repo, const std::string& caller, const std::optional<std::string>& cwd,
    const std::optional<std::string>& path, const std::optional<std::string>& grant_id) {
  if (grant_id && !grant_id->empty()) {
    fs::path file;
    {
      const auto now = std::chrono::steady_clock::now();
      std::lock_guard lock(grants_mutex_);
      std::erase_if(grants_, [&](const auto& g) { return g.second.expires_at <= now; });
      auto it = grants_.find(*grant_id);
      // A grant of another caller gets the same answer as an unknown or expired one, so the reply
      // does not reveal that the id exists.
      if (it == grants_.end() || it->second.caller != caller)
        return fail("remote_file_grant_invalid");
      it->second.last_used = now;
      file = it->second.path;
    }
    // Repeated although resolve checked it, since the allowed folders may have changed meanwhile.
    // The lock is already released, as this touches the file system.
    if (!is_safe_external_output(file)) return fail("path_outside_workspace");
    return Reference{file, "grant", {}, {}, *grant_id};
  }
  if (!cwd) return fail("invalid_params: cwd required");
  if (!path) return fail("invalid_params: path required");
  auto known = repo.is_session_folder(*cwd);
  if (!known) return fail(known.error().message());
  if (!*known) return fail("path_outside_workspace");
  auto root = files::workspace(*cwd);
  if (!root)
    return fail(root.error().find("No such file") != std::string::npos ? "remote_file_not_found"
                                                                       : root.error());
  auto file = files::resolve(*root, *path, false);
  if (!file)
    return fail(file.error().find("No such file") != std::string::npos ||
                        file.error().find("not_found") != std::string::npos
                    ? "remote_file_not_found"
                    : file.error());
  Reference ref{*file, "workspace", *cwd, files::relative(*root, *file), {}};
  if (hidden_or_keychain(fs::path(ref.shown))) return fail("path_outside_workspace");
  return ref;
}

Result<protocol::RemoteFileInfo> RemoteFileStore::stat(repository::Repository& repo,
                                                       const std::string& caller,
                                                       const protocol::RemoteFileRef& r) {
  auto ref = resolve_ref(repo, caller, r.cwd, r.path, r.grant_id);
  if (!ref) return std::unexpected(ref.error());
  auto fd = open_checked(ref->file);
  if (!fd) return std::unexpected(fd.error());
  auto st = regular_file(fd->get());
  if (!st) return std::unexpected(st.error());
  return file_info(*ref, *st);
}

// The modification time is part of the key, so a changed file misses the cache. No value means no
// preview could be made, and read_chunk then sends the original bytes.
std::optional<std::vector<std::uint8_t>> RemoteFileStore::preview(const fs::path& file,
                                                                  std::uint64_t modified_ms,
                                                                  const std::string& mime, int fd,
                                                                  std::uint64_t size) {
  const auto key = std::make_pair(file.string(), modified_ms);
  {
    std::lock_guard lock(previews_mutex_);
    if (auto it = previews_.find(key); it != previews_.end()) {
      it->second.last_used = std::chrono::steady_clock::now();
      return it->second.jpeg;
    }
  }
  std::vector<std::uint8_t> bytes(size);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, bytes.data() + got, size - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    // An end of file before `size` bytes means the file shrank after fstat; a partial image is not
    // converted.
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  auto jpeg = jpeg_preview(mime, bytes);
  if (!jpeg) return std::nullopt;
  // The lock is not held while reading and converting, so slow work does not block other previews.
  // Two callers may convert the same image at once; the later result replaces the earlier.
  std::lock_guard lock(previews_mutex_);
  auto total = [&] {
    std::size_t n = 0;
    for (const auto& [k, p] : previews_) n += p.jpeg.size();
    return n;
  };
  // Evicts until both limits hold with the new JPEG included. The test for an empty map ends the
  // loop when one JPEG alone exceeds the byte limit.
  while (!previews_.empty() &&
         (previews_.size() >= preview_entries || total() + jpeg->size() > preview_bytes)) {
    auto oldest = std::min_element(
        previews_.begin(), previews_.end(),
        [](const auto& a, const auto& b) { return a.second.last_used < b.second.last_used; });
    previews_.erase(oldest);
  }
  previews_[key] = Preview{*jpeg, std::chrono::steady_clock::now()};
  return jpeg;
}

Result<protocol::RemoteFileChunk> RemoteFileStore::read_chunk(
    repository::Repository& repo, const std::string& caller,
    const protocol::RemoteFileReadChunkParams& p) {
  auto ref = resolve_ref(repo, caller, p.cwd, p.path, p.grant_id);
  if (!ref) return std::unexpected(ref.error());
  auto fd = open_checked(ref->file);
  if (!fd) return std::unexpected(fd.error());
  auto st = regular_file(fd->get());
  if (!st) return std::unexpected(st.error());
  const std::string mime = detect_mime(ref->file);
  const auto size = static_cast<std::uint64_t>(st->st_size);
  if (size > protocol::remote_file_max_bytes_for_mime(mime)) return fail("remote_file_too_large");
  const std::uint64_t modified = modified_ms_of(*st);
  // A client that sends back the time from its first chunk gets an error instead of pieces of two
  // different versions.
  if (p.expected_modified_ms && *p.expected_modified_ms != modified)
    return fail("remote_file_changed");
  // Without a length 196,608 bytes are read; a request for 0 becomes 1, and 1,000,000 becomes
  // 262,144.
  const std::uint64_t length =
      p.length ? std::clamp<std::uint32_t>(*p.length, 1, chunk_limit) : default_chunk;
  protocol::RemoteFileChunk chunk;
  chunk.modified_ms = modified;
  if (p.preview && protocol::remote_file_previewable_image(mime, size)) {
    if (auto jpeg = preview(ref->file, modified, mime, fd->get(), size)) {
      // Offsets count bytes of the JPEG here, not of the file. For a JPEG of 300,000 bytes and the
      // default length, offset 196,608 returns 103,392 bytes with eof set. An offset past the end
      // gives an empty chunk, not an error.
      const std::uint64_t start = std::min<std::uint64_t>(p.offset, jpeg->size());
      const std::uint64_t end = std::min<std::uint64_t>(jpeg->size(), start + length);
      chunk.data = remote::b64(std::span<const std::uint8_t>(jpeg->data() + start, end - start));
      chunk.mime = "image/jpeg";
      chunk.offset = start;
      chunk.bytes_read = end - start;
      chunk.total_size = jpeg->size();
      chunk.eof = start + length >= jpeg->size();
      chunk.is_preview = true;
      return chunk;
    }
  }
  // Must come before the subtraction below, which is unsigned and would wrap. An offset equal to
  // the size is allowed and gives an empty chunk with eof.
  if (p.offset > size) return fail("invalid_params: offset exceeds file size");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(length, size - p.offset)));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd->get(), bytes.data() + got, bytes.size() - got,
                              static_cast<off_t>(p.offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno_error(errno));
    // The file became shorter after fstat: the chunk is cut to what was read, and eof stays false
    // because it is measured against the earlier size.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  chunk.data = remote::b64(bytes);
  chunk.mime = mime;
  chunk.offset = p.offset;
  chunk.bytes_read = got;
  chunk.total_size = size;
  chunk.eof = p.offset + got >= size;
  chunk.is_preview = false;
  return chunk;
}

}  // namespace tarv::server
