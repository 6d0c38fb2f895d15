#pragma once
// The files of one launch, all directly in the data directory and named
// "h-" plus a 12-digit key from the launch id: its holder spec (.json),
// the holder's log (.log), its started marker (.started), socket (.sock),
// owner record (.owner), ready record (.ready), checkpoint (.checkpoint),
// final snapshot (.vt) and exit record (.exit.json). Rewritten files are
// replaced atomically through a "tmp-<uuid>" sibling with mode 0600.

#include <optional>
#include <string>
#include <string_view>

#include "tarv/holder/error.hpp"
#include "tarv/holder/records.hpp"

namespace tarv::holder {

struct Paths {
  std::string socket;
  std::string ready;
  std::string spec;
};

// The 12-character file key of a launch id: the first 12 lower-case hex
// digits of the UUID when it parses as one, else of the id's SHA-256.
std::string file_key(std::string_view launch_id);
Paths paths(std::string_view dir, std::string_view launch_id);

// The ready path with its last extension replaced: sibling(ready, "owner").
std::string sibling(std::string_view ready, std::string_view extension);

// A fresh version-4 UUID, hyphenated lower case.
std::string uuid_v4();

// Whether a record is flushed to the disk before it counts as written.
// Records that only describe processes of this boot (the launch spec file, the
// started marker, the owner, the ready record) need not be: a restart of
// the machine ends those processes, and the store's boot id proves that
// end without them. Only what outlives the machine's restart is flushed
// (the final screen, the exit record, checkpoints).
enum class Flush { to_disk, to_page_cache };

// Writes bytes to a fresh "tmp-" sibling (mode 0600, flushed as asked) and
// renames it over the target. On failure the temporary file is removed and
// the target is untouched.
Status atomic_file(const std::string& path, std::string_view bytes, Flush flush = Flush::to_disk);

// Creates the file exclusively with mode 0600, writes, flushes as asked and
// closes it.
Status create_private_exclusive(const std::string& path, std::string_view bytes,
                                Flush flush = Flush::to_disk);

struct Saved {
  Welcome welcome;
  std::string snapshot;
};

// The checkpoint: u64 LE length of the welcome JSON, the JSON, the
// snapshot. A failed rename never removes the existing checkpoint: the
// temporary file is removed and the error returned.
Status write_checkpoint(const Spec& spec, const Welcome& welcome, std::string_view snapshot);
// No checkpoint, a validated checkpoint, or an error.
Result<std::optional<Saved>> checkpoint(const Spec& spec);
// No exit evidence, the exit record with its final snapshot, or an error.
Result<std::optional<Saved>> completed(const Spec& spec);

// The started marker's and ready record's contents.
std::string started_marker(const Spec& spec, std::uint32_t holder_pid,
                           const std::optional<std::string>& holder_start_key);
std::string ready_record(const Spec& spec, std::uint32_t pid, std::uint32_t holder_pid);

// Reads a whole file; the errno on failure.
std::expected<std::string, int> read_file(const std::string& path);

}  // namespace tarv::holder
