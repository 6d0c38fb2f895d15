#include "tarv/vt/style.h"

#include <algorithm>

namespace tarv::vt {

namespace {
std::uint32_t pack(const Color& c) {
  return std::uint32_t(c.kind) | std::uint32_t(c.r) << 8 | std::uint32_t(c.g) << 16 | std::uint32_t(c.b) << 24;
}
}  // namespace

std::size_t StyleHash::operator()(const Style& s) const noexcept {
  std::uint64_t h = pack(s.fg) * 0x9E3779B97F4A7C15ull;
  h ^= (std::uint64_t(pack(s.bg)) << 32 | pack(s.underline_color)) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
  h ^= std::uint64_t(s.flags) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

std::optional<StyleId> StyleSet::add(const Style& style) {
  if (style.is_default()) return StyleId{0};
  if (auto it = index_.find(style); it != index_.end()) {
    ++entries_[it->second].refs;
    return it->second;
  }
  if (index_.size() >= capacity_) {
    // Capacity is a budget, not an allocation: grow it like a page would be
    // re-created larger, until the id space is exhausted.
    if (capacity_ >= kMaxCapacity) return std::nullopt;
    reserve(static_cast<std::uint16_t>(std::min<std::uint32_t>(std::uint32_t(capacity_) * 2, kMaxCapacity)));
  }
  StyleId id;
  if (!free_.empty()) {
    id = free_.back();
    free_.pop_back();
  } else {
    id = static_cast<StyleId>(entries_.size());
    entries_.emplace_back();
  }
  entries_[id] = Entry{style, 1};
  index_.emplace(style, id);
  return id;
}

std::optional<StyleId> StyleSet::find(const Style& style) const {
  if (style.is_default()) return StyleId{0};
  auto it = index_.find(style);
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

void StyleSet::add_ref(StyleId id, std::uint32_t n) {
  if (id != 0 && id < entries_.size() && entries_[id].refs != 0) entries_[id].refs += n;
}

void StyleSet::release(StyleId id, std::uint32_t n) {
  if (id == 0 || id >= entries_.size()) return;
  auto& e = entries_[id];
  if (e.refs == 0) return;
  e.refs = n >= e.refs ? 0 : e.refs - n;
  if (e.refs == 0) {
    index_.erase(e.style);
    e.style = Style{};
    free_.push_back(id);
  }
}

const Style& StyleSet::get(StyleId id) const {
  if (id < entries_.size()) return entries_[id].style;
  return entries_[0].style;
}

std::uint32_t StyleSet::ref_count(StyleId id) const {
  return id != 0 && id < entries_.size() ? entries_[id].refs : 0;
}

void StyleSet::reserve(std::uint16_t capacity) {
  capacity_ = std::max(capacity_, capacity);
}

}  // namespace tarv::vt
