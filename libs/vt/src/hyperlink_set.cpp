#include "tarv/vt/hyperlink.h"

#include <algorithm>
#include <functional>

namespace tarv::vt {

std::size_t HyperlinkHash::operator()(const Hyperlink& h) const noexcept {
  std::size_t v = std::hash<std::string>{}(h.uri);
  v ^= (h.explicit_id ? std::hash<std::string>{}(h.id) : std::size_t(h.implicit_id) * 0x9E3779B97F4A7C15ull) +
       0x9E3779B9u + (v << 6) + (v >> 2);
  return v;
}

namespace {
std::uint32_t string_cost(const Hyperlink& h) {
  return static_cast<std::uint32_t>(h.uri.size() + (h.explicit_id ? h.id.size() : 0));
}
}  // namespace

std::optional<HyperlinkId> HyperlinkSet::add(const Hyperlink& link) {
  if (auto it = index_.find(link); it != index_.end()) {
    ++entries_[it->second].refs;
    return it->second;
  }
  const auto cost = string_cost(link);
  if (index_.size() >= capacity_) {
    if (capacity_ >= kMaxCapacity) return std::nullopt;
    capacity_ = static_cast<std::uint16_t>(std::min<std::uint32_t>(std::uint32_t(capacity_) * 2, kMaxCapacity));
  }
  while (string_bytes_ + cost > string_capacity_) {
    if (string_capacity_ >= kMaxStringBytes) return std::nullopt;
    string_capacity_ = std::min<std::uint32_t>(string_capacity_ * 2, kMaxStringBytes);
  }
  HyperlinkId id;
  if (!free_.empty()) {
    id = free_.back();
    free_.pop_back();
  } else {
    id = static_cast<HyperlinkId>(entries_.size());
    entries_.emplace_back();
  }
  entries_[id] = Entry{link, 1};
  string_bytes_ += cost;
  index_.emplace(link, id);
  return id;
}

bool HyperlinkSet::restore(HyperlinkId id, const Hyperlink& link, std::uint32_t refs) {
  if (id == 0 || refs == 0 || id < entries_.size() || index_.contains(link)) return false;
  const auto cost = string_cost(link);
  if (cost > kMaxStringBytes - string_bytes_) return false;
  if (index_.size() >= capacity_) capacity_ = static_cast<std::uint16_t>(std::min<std::size_t>(index_.size() + 1, kMaxCapacity));
  string_capacity_ = std::max(string_capacity_, string_bytes_ + cost);
  while (entries_.size() < id) {
    free_.push_back(static_cast<HyperlinkId>(entries_.size()));
    entries_.emplace_back();
  }
  entries_.push_back(Entry{link, refs});
  string_bytes_ += cost;
  index_.emplace(link, id);
  return true;
}

std::optional<HyperlinkId> HyperlinkSet::find(const Hyperlink& link) const {
  auto it = index_.find(link);
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

void HyperlinkSet::add_ref(HyperlinkId id, std::uint32_t n) {
  if (id != 0 && id < entries_.size() && entries_[id].refs != 0) entries_[id].refs += n;
}

void HyperlinkSet::release(HyperlinkId id, std::uint32_t n) {
  if (id == 0 || id >= entries_.size()) return;
  auto& e = entries_[id];
  if (e.refs == 0) return;
  e.refs = n >= e.refs ? 0 : e.refs - n;
  if (e.refs == 0) {
    string_bytes_ -= string_cost(e.link);
    index_.erase(e.link);
    e.link = Hyperlink{};
    free_.push_back(id);
  }
}

const Hyperlink* HyperlinkSet::get(HyperlinkId id) const {
  if (id == 0 || id >= entries_.size() || entries_[id].refs == 0) return nullptr;
  return &entries_[id].link;
}

std::uint32_t HyperlinkSet::ref_count(HyperlinkId id) const {
  return id != 0 && id < entries_.size() ? entries_[id].refs : 0;
}

}  // namespace tarv::vt
