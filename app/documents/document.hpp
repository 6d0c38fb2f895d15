#pragma once
// One open file as the window holds it: the draft being edited beside the
// text last read from (or confirmed written to) disk, the service's edit
// version of that text, and the flags that keep a draft from being lost or
// saved over newer disk content. Pure rules; the store drives them.

#include <cstdint>
#include <string>
#include <string_view>

#include "tarv/protocol/files.hpp"

namespace tarv::app::documents {

inline constexpr std::size_t max_documents = 24;
inline constexpr std::uint64_t max_budget = 50'331'648;  // 48 MiB
inline constexpr std::uint64_t max_draft = 2'097'152;    // 2 MiB
inline constexpr std::size_t max_editable_line = 65'536;

// The edit version of a file that does not exist: a save with it creates
// the file, and the service refuses it if someone created one meanwhile.
inline constexpr std::string_view missing_version = "missing";

// The workspace, one NUL and the canonical path: two relative paths to one
// file name one document.
std::string document_key(std::string_view workspace, std::string_view canonical_path);

struct Document {
  std::string path;
  std::string draft;
  std::string base;
  std::string version;
  std::uint64_t revision = 0;
  std::uint64_t size = 0;
  bool changed_on_disk = false;
  bool unconfirmed = false;
  bool read_only = false;
  bool binary = false;
  // The file was deleted while the draft was clean: Save may create it
  // again from the draft.
  bool gone = false;

  static Document loaded(const protocol::FileDocument& file);
  bool dirty() const { return unconfirmed || draft != base; }
  // Twice the draft plus the base: what the document holds of the budget.
  std::uint64_t cost() const { return 2 * draft.size() + base.size(); }
};

// Some line (the text between line breaks) is longer than 65,536 bytes.
bool has_long_line(std::string_view text);

// Applies a newer read asked at revision `asked`; true when the content
// was replaced. Newer disk content never replaces unsaved input: the
// document is marked changed on disk instead.
bool reload(Document& doc, const protocol::FileDocument& file, std::uint64_t asked, bool force);

// A save reply proves the write when it is the same file with exactly the
// content sent, readable and versioned.
bool proves_write(const protocol::FileDocument& reply, std::string_view key, std::string_view sent);

}  // namespace tarv::app::documents
