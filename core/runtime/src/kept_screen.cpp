// A holder that dies without its own exit record (killed, crashed) leaves
// only its last checkpoint, which may be one checkpoint interval old, or
// none for a launch younger than that. The relay's model of a watched
// launch holds every byte the holder sent up to its end: when it is newer
// than the checkpoint it becomes the checkpoint, so the screen kept is the
// one the user last saw. The model of an unwatched launch becomes the
// checkpoint only when the holder left none.

#include "parts.hpp"
#include "tarv/holder/files.hpp"

namespace tarv::runtime {

Result<void> keep_model_screen(const std::filesystem::path& data_dir, Live& live) {
  holder::Welcome welcome;
  std::string snapshot;
  bool short_history = false;
  {
    std::lock_guard lock(live.mutex);
    if (live.sequence == 0) return {};
    // An unwatched model keeps a short history only: a checkpoint of the
    // holder's own has more of it and is left alone. A launch younger than
    // the holder's first checkpoint has none, and the short history is
    // all that is left of what it printed.
    short_history = live.unwatched || live.trimmed;
    // An unwatched model keeps no journal; its screen as it is now is the
    // base a snapshot is made from.
    if (live.terminal.journal_paused())
      if (auto r = live.terminal.resume_journal(); !r) return fail(r.error().message);
    auto snap = live.terminal.snapshot();
    if (!snap) return fail(snap.error().message);
    snapshot = std::move(*snap);
    welcome.pid = live.pid;
    welcome.holder_pid = live.holder_pid;
    welcome.cols = live.terminal.cols();
    welcome.rows = live.terminal.rows();
    welcome.sequence = live.sequence;
    welcome.facts = live.terminal.facts();
  }
  auto spec = read_launch_spec(data_dir, live.launch_id);
  if (!spec) return std::unexpected(spec.error());
  // The holder's own final record, when it managed to write one, is whole.
  if (auto done = holder::completed(*spec); done && *done) return {};
  if (auto kept = holder::checkpoint(*spec);
      kept && *kept && (short_history || (*kept)->welcome.sequence >= welcome.sequence))
    return {};
  welcome.host_id = spec->host_id;
  welcome.session_id = spec->session_id;
  welcome.launch_id = spec->launch_id;
  welcome.auth_token = spec->auth_token;
  welcome.snapshot_bytes = snapshot.size();
  welcome.snapshot_sha256 = holder::sha256_hex(snapshot);
  if (auto w = holder::write_checkpoint(*spec, welcome, snapshot); !w)
    return fail(w.error().message);
  return {};
}

}  // namespace tarv::runtime
