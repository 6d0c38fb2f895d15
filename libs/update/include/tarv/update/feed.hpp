#pragma once
// Where the feed comes from and the key it must be signed with. Both are
// public values built into the program; tests point them at a local server
// and a test key through the environment, and may name a certificate file
// that curl trusts for that run alone.

#include <optional>
#include <string>
#include <string_view>

#include "tarv/update/error.hpp"

namespace tarv::update {

inline constexpr std::string_view kBuiltInFeedUrl =
    "https://updates.tarv-vezu.app/tarv/updates/latest.json";
// The public half of the release signing key (standard base64).
inline constexpr std::string_view kBuiltInPublicKey =
    "Vl4gTesxYRqjXtavtFuy7YCVwv4KSY5uiNchausRzok=";

struct Feed {
  std::string url;
  std::string public_key;
  std::optional<std::string> ca_file;  // extra trust for curl, tests only
};

// TARV_UPDATE_FEED_URL, TARV_UPDATE_PUBLIC_KEY and TARV_UPDATE_CA_FILE when
// set and not empty, else the built-in values (and the system's trust).
Feed feed_from_environment();

// The platform key of this build's archives, e.g. "linux-x86_64".
std::string_view platform_key();

}  // namespace tarv::update

namespace tarv::updates {

// The download URL of a payload: its relative "url" under the manifest's
// folder. "update_payload_url_invalid" for "..", a leading "/" or a
// scheme; "update_feed_url_invalid" for a manifest URL without "/".
update::Result<std::string> payload_url(std::string_view manifest_url, std::string_view url);

}  // namespace tarv::updates
