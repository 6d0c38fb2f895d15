/*
 * Settles the feed's address, key and optional certificate file, names the platform at compile
 * time, and resolves an archive's name against the manifest's folder.
 */
#include "tarv/update/feed.hpp"

#include <cstdlib>

namespace tarv::update {

namespace {

// A variable set to nothing counts as unset, so the built-in value applies.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

}  // namespace

Feed feed_from_environment() {
  Feed f;
  f.url = env("TARV_UPDATE_FEED_URL").value_or(std::string(kBuiltInFeedUrl));
  f.public_key = env("TARV_UPDATE_PUBLIC_KEY").value_or(std::string(kBuiltInPublicKey));
  f.ca_file = env("TARV_UPDATE_CA_FILE");
  return f;
}

std::string_view platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

}  // namespace tarv::update

namespace tarv::updates {

update::Result<std::string> payload_url(std::string_view manifest_url, std::string_view url) {
  // The dots match anywhere, so even "a..b" is refused.
  if (url.find("..") != url.npos || url.starts_with('/') || url.find("://") != url.npos)
    return std::unexpected(update::Error("update_payload_url_invalid"));
  const auto slash = manifest_url.rfind('/');
  if (slash == manifest_url.npos) return std::unexpected(update::Error("update_feed_url_invalid"));
  // Drops the manifest's file name: "base/latest.json" with "a.tar.gz" gives "base/a.tar.gz".
  std::string out(manifest_url.substr(0, slash));
  out += '/';
  out += url;
  return out;
}

}  // namespace tarv::updates
