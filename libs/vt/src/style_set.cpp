#include "tarv/vt/style.h"

#include <algorithm>

namespace tarv::vt {

namespace {
std::uint32_t pack(const Color& c) {
  return std::uint32_t(c.kind) | std::uint32_t(c.r) << 8 | std::uint32_t(c.g) << 16 | std::uint32_t(c.b) << 24;
}
// Index slot a hash starts probing at: the product's high bits, as the
// hash's low bits alone mix poorly.
std::size_t home_slot(std::size_t hash, std::size_t mask) {
  return static_cast<std::size_t>((std::uint64_t(hash) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}
}  // namespace

std::size_t StyleHash::operator()(const Style& s) const noexcept {
  std::uint64_t h = pack(s.fg) * 0x9E3779B97F4A7C15ull;
  h ^= (std::uint64_t(pack(s.bg)) << 32 | pack(s.underline_color)) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
  h ^= std::uint64_t(s.flags) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

std::size_t StyleSet::slot_of(const Style& style) const {
  const std::size_t mask = index_.size() - 1;
  std::size_t i = home_slot(StyleHash{}(style), mask);
  while (index_[i] != 0 && !(entries_[index_[i]].style == style)) i = (i + 1) & mask;
  return i;
}

void StyleSet::grow_index() {
  std::vector<StyleId> old = std::move(index_);
  // First use sizes the index for the whole budget: a page that has one
  // style usually gets many, and each doubling rehashes every entry.
  std::size_t size = old.empty() ? 16 : old.size() * 2;
  while (size < std::size_t(capacity_) * 2) size *= 2;
  index_.assign(size, 0);
  for (StyleId id : old)
    if (id != 0) index_[slot_of(entries_[id].style)] = id;
}

void StyleSet::unindex(StyleId id) {
  // Backward-shift deletion keeps every probe chain unbroken without
  // tombstones.
  const std::size_t mask = index_.size() - 1;
  std::size_t hole = slot_of(entries_[id].style);
  std::size_t i = hole;
  for (;;) {
    i = (i + 1) & mask;
    const StyleId moved = index_[i];
    if (moved == 0) break;
    const std::size_t home = home_slot(StyleHash{}(entries_[moved].style), mask);
    // The entry may fill the hole when its home is not within (hole, i].
    if (((i - home) & mask) >= ((i - hole) & mask)) {
      index_[hole] = moved;
      hole = i;
    }
  }
  index_[hole] = 0;
}

std::optional<StyleId> StyleSet::add(const Style& style) {
  if (style.is_default()) return StyleId{0};
  if (!index_.empty()) {
    if (const StyleId found = index_[slot_of(style)]; found != 0) {
      ++entries_[found].refs;
      return found;
    }
  }
  if (live_ >= capacity_) {
    // Capacity is a budget, not an allocation: grow it like a page would be
    // re-created larger, until the id space is exhausted.
    if (capacity_ >= kMaxCapacity) return std::nullopt;
    reserve(static_cast<std::uint16_t>(std::min<std::uint32_t>(std::uint32_t(capacity_) * 2, kMaxCapacity)));
  }
  if ((live_ + 1) * 2 > index_.size()) grow_index();
  StyleId id;
  if (!free_.empty()) {
    id = free_.back();
    free_.pop_back();
  } else {
    id = static_cast<StyleId>(entries_.size());
    entries_.emplace_back();
  }
  entries_[id] = Entry{style, 1};
  index_[slot_of(style)] = id;
  ++live_;
  return id;
}

std::optional<StyleId> StyleSet::find(const Style& style) const {
  if (style.is_default()) return StyleId{0};
  if (index_.empty()) return std::nullopt;
  const StyleId id = index_[slot_of(style)];
  if (id == 0) return std::nullopt;
  return id;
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
    unindex(id);
    --live_;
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
