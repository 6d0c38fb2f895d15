/*
 * Holds the rules for taking disk content into an open document without losing typed text, and for
 * recognising a reply that confirms a save. They work only on the values passed in, so the caller
 * does the reading, writing and showing.
 */
#include "documents/document.hpp"

namespace tarv::app::documents {

std::string document_key(std::string_view workspace, std::string_view canonical_path) {
  std::string key(workspace);
  // The NUL cannot occur in a path, so "/a" with "b/c" and "/a/b" with "c" give different keys.
  key.push_back('\0');
  key.append(canonical_path);
  return key;
}

bool has_long_line(std::string_view text) {
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find('\n', start);
    const auto len = (end == std::string_view::npos ? text.size() : end) - start;
    // A line of exactly 65,536 bytes still passes. The last line is measured even without a
    // closing line break.
    if (len > max_editable_line) return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

Document Document::loaded(const protocol::FileDocument& file) {
  Document d;
  d.path = file.path;
  // Draft and base start equal, so a freshly loaded document is clean.
  d.draft = file.content;
  d.base = file.content;
  d.version = file.version;
  d.size = file.size;
  d.binary = file.binary;
  d.read_only = file.truncated || file.binary || has_long_line(file.content);
  return d;
}

bool reload(Document& doc, const protocol::FileDocument& file, std::uint64_t asked, bool force) {
  // An unchanged version needs no work, except when the file had been marked gone and must be
  // taken in again.
  if (!force && file.version == doc.version && !doc.gone) return false;
  // Someone typed after the read was asked, so even a forced reload must not replace the draft.
  if (doc.revision != asked) {
    if (doc.dirty()) doc.changed_on_disk = true;
    return false;
  }
  if (!force && doc.dirty()) {
    doc.changed_on_disk = true;
    return false;
  }
  doc = Document::loaded(file);
  // loaded() resets the revision to 0. Moving on from the asked one instead, say 4 to 5, lets work
  // that remembered revision 4 notice the replacement.
  doc.revision = asked + 1;
  return true;
}

bool proves_write(const protocol::FileDocument& reply, std::string_view key,
                  std::string_view sent) {
  // Comparing keys rather than the path sent also accepts a reply that names the same file by
  // another relative path.
  return !reply.binary && !reply.truncated && reply.content == sent && !reply.version.empty() &&
         document_key(reply.workspace, reply.canonical_path) == key;
}

}  // namespace tarv::app::documents
