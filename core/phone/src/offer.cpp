#include "tarv/phone/offer.hpp"

#include <unistd.h>

#include <fstream>

#include "tarv/remote/base64.hpp"

namespace tarv::phone {

const json::RecordDescriptor& json_record(json::Tag<Offer>) {
  static const auto d = json::Record<Offer>("Offer")
                            .field("v", &Offer::v)
                            .field("relay", &Offer::relay)
                            .field("host", &Offer::host)
                            .field("hpk", &Offer::hpk)
                            .field("code", &Offer::code)
                            .field("name", &Offer::name)
                            .field("expires_ms", &Offer::expires_ms)
                            .build();
  return d;
}

std::string Offer::uri() const {
  std::string text = json::to_text(*this);
  return "tarv://pair#" +
         remote::b64url({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

namespace {

std::string_view trim(std::string_view s) {
  constexpr std::string_view space = " \t\r\n";
  auto first = s.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// PRETTY_HOSTNAME=... of /etc/machine-info, its quotes removed.
std::string pretty_hostname() {
  std::ifstream in("/etc/machine-info");
  std::string line;
  while (std::getline(in, line)) {
    std::string_view l = trim(line);
    if (!l.starts_with("PRETTY_HOSTNAME=")) continue;
    l.remove_prefix(16);
    if (l.size() >= 2 && (l.front() == '"' || l.front() == '\'') && l.back() == l.front()) {
      l = l.substr(1, l.size() - 2);
    }
    return std::string(trim(l));
  }
  return {};
}

}  // namespace

std::string computer_name() {
  if (auto pretty = pretty_hostname(); !pretty.empty()) return pretty;
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') return host;
  return "电脑";
}

}  // namespace tarv::phone
