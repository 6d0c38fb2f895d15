// Chunked picture uploads from a phone.

#include "tarv/files/remote_images.hpp"

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tarv/json/json.hpp"
#include "tarv/platform/private_files.hpp"
#include "tarv/protocol/paths.hpp"
#include "tarv/protocol/refusal.hpp"

namespace tarv::files {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kIdMax = 64;
constexpr std::size_t kChunk = 262'144;
constexpr std::size_t kPicture = 10'485'760;
constexpr std::size_t kUploads = 8;
constexpr std::int64_t kIdleMs = 120'000;
constexpr std::int64_t kKeepSeconds = 604'800;

bool valid_id(std::string_view id) {
  if (id.empty() || id.size() > kIdMax) return false;
  for (const char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_'))
      return false;
  return true;
}

std::int64_t wall_ms() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return ms < 0 ? 0 : ms;
}

std::optional<std::string> decode_base64(std::string_view text) {
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

void tidy(const fs::path& folder) {
  std::error_code ec;
  const auto now = std::chrono::system_clock::now();
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    if (!it->path().filename().string().starts_with("phone-")) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    const auto age =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() -
        st.st_mtim.tv_sec;
    if (age > kKeepSeconds) {
      std::error_code rm;
      fs::remove(it->path(), rm);
    }
  }
}

}  // namespace

std::optional<std::string> image_kind(std::string_view b) {
  if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return "png";
  if (b.size() >= 3 && b.substr(0, 3) == "\xFF\xD8\xFF") return "jpg";
  if (b.size() >= 6 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) return "gif";
  if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return "webp";
  return std::nullopt;
}

fs::path phone_upload_folder() {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && run[0] == '/')
    return fs::path(run) / "tarv-vezu-phone";
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  if (ec) tmp = "/tmp";
  return tmp / ("tarv-vezu-phone-" + std::to_string(::geteuid()));
}

RemoteImageStore::RemoteImageStore(fs::path folder, WallClock now)
    : folder_(std::move(folder)), now_(std::move(now)) {
  if (!now_) now_ = wall_ms;
}

void RemoteImageStore::drop_idle(std::int64_t now) {
  std::erase_if(uploads_, [&](const auto& e) { return now - e.second.touched >= kIdleMs; });
}

Outcome<protocol::RemoteImageResult> RemoteImageStore::receive(
    const protocol::RemoteImageParams& params, std::string_view caller) {
  if (!valid_id(params.upload)) return fail("remote_image_invalid");
  const std::int64_t now = now_();
  const auto key = std::pair{std::string(caller), params.upload};
  if (params.abort) {
    std::lock_guard lock(mutex_);
    drop_idle(now);
    uploads_.erase(key);
    return protocol::RemoteImageResult{0, std::nullopt, std::nullopt};
  }
  auto chunk = decode_base64(params.data);
  if (!chunk) return fail("remote_image_invalid");
  if (chunk->size() > kChunk) return fail("remote_image_too_large");

  std::string picture;
  {
    std::lock_guard lock(mutex_);
    drop_idle(now);
    if (params.offset == 0) {
      uploads_.erase(key);
      if (uploads_.size() >= kUploads) return fail("remote_image_busy");
      uploads_[key] = Upload{{}, now};
    }
    const auto it = uploads_.find(key);
    if (it == uploads_.end()) return fail("remote_image_unknown");
    if (params.offset != it->second.data.size()) {
      uploads_.erase(it);
      return fail("remote_image_out_of_order");
    }
    if (it->second.data.size() + chunk->size() > kPicture) {
      uploads_.erase(it);
      return fail("remote_image_too_large");
    }
    it->second.data += *chunk;
    it->second.touched = now;
    if (!params.last)
      return protocol::RemoteImageResult{it->second.data.size(), std::nullopt, std::nullopt};
    picture = std::move(it->second.data);
    uploads_.erase(it);
  }
  const auto kind = image_kind(picture);
  if (!kind) return fail("remote_image_not_a_picture");
  if (auto ok = platform::private_directory(folder_); !ok) return fail(ok.error().message);
  tidy(folder_);
  unsigned char random[4];
  randombytes_buf(random, sizeof random);
  static constexpr char hex[] = "0123456789abcdef";
  std::string name = "phone-" + std::to_string(now_()) + "-";
  for (const unsigned char b : random) {
    name.push_back(hex[b >> 4]);
    name.push_back(hex[b & 15]);
  }
  name += "." + *kind;
  const fs::path file = folder_ / name;
  auto fd = platform::private_file(file, true);
  if (!fd) return fail(fd.error().message);
  std::string_view rest = picture;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd->get(), rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::string err = std::strerror(errno);
      fd->reset();
      ::unlink(file.c_str());
      return fail(err);
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  fd->reset();
  const std::string text = file.string();
  return protocol::RemoteImageResult{picture.size(), text, protocol::escape_shell_path(text)};
}

Outcome<json::Value> handle_remote_image(RemoteImageStore& store, const json::Value& params,
                                         std::string_view caller) {
  auto p = json::from_value<protocol::RemoteImageParams>(params);
  if (!p) return fail(protocol::parameter_refusal(p.error()));
  auto r = store.receive(*p, caller);
  if (!r) return fail(r.error());
  return json::to_value(*r);
}

}  // namespace tarv::files
