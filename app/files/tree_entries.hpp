#pragma once
// The file tree's pure rules: which names are hidden, the order of the
// entries of one directory, and the flattening of the expanded directories
// into the rows the panel draws. Listings stay in the service's order; the
// order is applied on a copy every time rows are collected, so a change of
// the sort preference needs no new listing.

#include <compare>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/protocol/files.hpp"

namespace tarv::app::files {

using protocol::FileEntry;

// Directory path (relative, "" for the project folder) to its entries.
using Listings = std::map<std::string, std::vector<FileEntry>>;

struct TreeRow {
  FileEntry entry;
  std::size_t depth = 0;
};

inline constexpr std::size_t max_tree_rows = 4096;
inline constexpr std::size_t max_tree_depth = 32;

bool is_hidden_entry(std::string_view name, bool is_dir);
// Case-insensitive, with runs of digits compared by value: file2 < file10.
std::strong_ordering natural_order(std::string_view a, std::string_view b);
// Directories first, visible before hidden, newest file first when sorting
// by time, then by name (total: ties broken by the bytes as given).
std::strong_ordering entry_order(const FileEntry& a, const FileEntry& b, bool sort_by_time);

// Appends the visible rows below `dir`; true when rows were left out by the
// row or depth limit.
bool collect_rows(const Listings& listings, const std::set<std::string>& expanded,
                  bool sort_by_time, bool show_hidden, const std::string& dir, std::size_t depth,
                  std::vector<TreeRow>& rows);

}  // namespace tarv::app::files
