#include "tarv/terminal/journal.hpp"

#include <cstring>

namespace tarv::terminal {

namespace {

constexpr std::size_t event_header = 5;  // kind and length

void put_header(std::string& out, std::uint8_t kind, std::uint32_t length) {
  char header[event_header] = {static_cast<char>(kind), static_cast<char>(length & 0xff),
                               static_cast<char>((length >> 8) & 0xff),
                               static_cast<char>((length >> 16) & 0xff),
                               static_cast<char>((length >> 24) & 0xff)};
  out.append(header, event_header);
}

std::uint32_t get_length(std::string_view raw, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(raw.data() + at);
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

void Journal::push(std::uint8_t kind, std::string_view payload) {
  // The block is sealed before the new event goes in, so the event pushed
  // last is always in the open block and can be taken back.
  if (open_.size() >= block_bytes) seal();
  last_ = open_.size();
  put_header(open_, kind, static_cast<std::uint32_t>(payload.size()));
  open_.append(payload);
  ++events_;
}

bool Journal::pop_last() {
  if (last_ == std::string::npos) return false;
  open_.resize(last_);
  last_ = std::string::npos;
  --events_;
  return true;
}

bool Journal::last_is(std::uint8_t kind, std::string_view payload) const {
  if (last_ == std::string::npos) return false;
  const std::string_view event = std::string_view(open_).substr(last_);
  return static_cast<std::uint8_t>(event[0]) == kind && event.substr(event_header) == payload;
}

void Journal::clear() {
  std::vector<PackedBytes>().swap(sealed_);
  std::string().swap(open_);
  last_ = std::string::npos;
  events_ = 0;
}

void Journal::seal() {
  sealed_.push_back(PackedBytes::pack(open_));
  open_.clear();
  last_ = std::string::npos;
}

bool Journal::visit_raw(std::string_view raw, const Visit& visit) {
  std::size_t at = 0;
  while (at < raw.size()) {
    if (raw.size() - at < event_header) return false;
    const auto kind = static_cast<std::uint8_t>(raw[at]);
    const std::uint32_t length = get_length(raw, at + 1);
    at += event_header;
    if (raw.size() - at < length) return false;
    if (!visit(kind, raw.substr(at, length))) return false;
    at += length;
  }
  return true;
}

bool Journal::for_each(const Visit& visit) const {
  std::string raw;
  for (const PackedBytes& block : sealed_) {
    raw.clear();
    if (!block.append_to(raw) || !visit_raw(raw, visit)) return false;
  }
  return visit_raw(open_, visit);
}

std::size_t Journal::kept_bytes() const {
  std::size_t n = open_.capacity();
  for (const PackedBytes& block : sealed_) n += block.kept_bytes();
  return n;
}

}  // namespace tarv::terminal
