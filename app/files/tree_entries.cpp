/*
 * Decides which directory entries are hidden, how they sort, and which rows an expanded tree
 * yields. collect_rows filters one listing, builds a sort key per remaining entry, sorts the keys
 * and appends rows, calling itself for expanded directories so that children follow their parent.
 * The public comparisons go through the same key and name routines, so a single comparison agrees
 * with the sorted tree. No state is kept between calls, and the listings are only read.
 */
#include "files/tree_entries.hpp"

#include <algorithm>

#include "shell/text_fold.hpp"
#include "tarv/text/utf8.hpp"

namespace tarv::app::files {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string lowered(std::string_view s) { return text::encode_utf8(text_fold::lower(s)); }

// The digit run starting at `pos`, without its leading zeros (one kept).
std::string_view digit_run(std::string_view s, std::size_t pos, std::size_t& end) {
  // `end` is the index after the whole run, zeros included, while the result drops them: "007"
  // gives "7" and "000" gives "0".
  end = pos;
  while (end < s.size() && is_digit(s[end])) ++end;
  std::size_t first = pos;
  while (first + 1 < end && s[first] == '0') ++first;
  return s.substr(first, end - first);
}

std::strong_ordering bytes(std::string_view a, std::string_view b) {
  const auto n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x <=> y;
  }
  return a.size() <=> b.size();
}

// The natural order of two names already lowered.
std::strong_ordering natural_lowered(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      std::size_t ei = 0, ej = 0;
      const auto ra = digit_run(a, i, ei), rb = digit_run(b, j, ej);
      // Without leading zeros the longer run is the larger number, so 2 sorts before 10 and no run
      // is converted to an integer that could overflow.
      if (ra.size() != rb.size()) return ra.size() <=> rb.size();
      if (auto c = bytes(ra, rb); c != 0) return c;
      i = ei;
      j = ej;
      continue;
    }
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
    if (x != y) return x <=> y;
    ++i;
    ++j;
  }
  // A name that is a prefix of the other comes first; "a01" and "a1" both end here as equal.
  return (a.size() - i) <=> (b.size() - j);
}

// What the order compares, computed once per entry before sorting: the
// lower-cased name costs an allocation and a Unicode fold, too much to
// repeat in each of the n log n comparisons.
struct SortKey {
  // Points into the listing, which must stay unchanged while keys are in use.
  const FileEntry* entry;
  std::string lowered;
  bool hidden;
};

std::strong_ordering key_order(const SortKey& a, const SortKey& b, bool sort_by_time) {
  const FileEntry &x = *a.entry, &y = *b.entry;
  if (x.is_dir != y.is_dir)
    return x.is_dir ? std::strong_ordering::less : std::strong_ordering::greater;
  if (a.hidden != b.hidden)
    return a.hidden ? std::strong_ordering::greater : std::strong_ordering::less;
  // Directories keep name order even by time; the swapped operands put newer files first.
  if (sort_by_time && !x.is_dir && x.modified != y.modified) return y.modified <=> x.modified;
  if (auto c = natural_lowered(a.lowered, b.lowered); c != 0) return c;
  return bytes(x.name, y.name);
}

SortKey key_of(const FileEntry& e) {
  return {&e, lowered(e.name), is_hidden_entry(e.name, e.is_dir)};
}

}  // namespace

bool is_hidden_entry(std::string_view name, bool is_dir) {
  if (!name.empty() && name.front() == '.') return true;
  if (name == "Thumbs.db" || name == "Desktop.ini") return true;
  return is_dir && (name == "target" || name == "__pycache__" || name == "node_modules");
}

std::strong_ordering natural_order(std::string_view a, std::string_view b) {
  return natural_lowered(lowered(a), lowered(b));
}

std::strong_ordering entry_order(const FileEntry& a, const FileEntry& b, bool sort_by_time) {
  return key_order(key_of(a), key_of(b), sort_by_time);
}

bool collect_rows(const Listings& listings, const std::set<std::string>& expanded,
                  bool sort_by_time, bool show_hidden, const std::string& dir, std::size_t depth,
                  std::vector<TreeRow>& rows) {
  const auto it = listings.find(dir);
  if (it == listings.end()) return false;
  // An empty directory past the limit leaves nothing out.
  if (depth > max_tree_depth) return !it->second.empty();
  std::vector<SortKey> keys;
  keys.reserve(it->second.size());
  for (const auto& e : it->second)
    if (show_hidden || !is_hidden_entry(e.name, e.is_dir)) keys.push_back(key_of(e));
  std::ranges::stable_sort(
      keys, [&](const SortKey& a, const SortKey& b) { return key_order(a, b, sort_by_time) < 0; });
  for (const auto& k : keys) {
    // Checked before appending, so a tree of exactly 4096 rows is not reported as cut; true ends
    // the callers' loops too.
    if (rows.size() >= max_tree_rows) return true;
    const FileEntry& e = *k.entry;
    rows.push_back({e, depth});
    if (e.is_dir && expanded.contains(e.path) &&
        collect_rows(listings, expanded, sort_by_time, show_hidden, e.path, depth + 1, rows))
      return true;
  }
  return false;
}

}  // namespace tarv::app::files
