#include "sessions/handoff.hpp"

#include <sodium.h>

#include <chrono>
#include <mutex>

#include "service/core.hpp"
#include "tarv/json/json.hpp"
#include "tarv/protocol/refusal.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::server {

namespace {

using Clock = std::chrono::steady_clock;

// Never changed: digests of one preparation are compared at commit.
constexpr std::string_view digest_tag = "tarv-handoff-preview-v1";
static_assert(digest_tag.size() == 23);
constexpr std::size_t paste_chunk = 16384;
constexpr auto delivery_limit = std::chrono::seconds(2);

Error store_error(const repository::Error& e) { return Error(e.message()); }

void add_length_led(crypto_hash_sha256_state& state, std::string_view text) {
  unsigned char length[8];
  const std::uint64_t n = text.size();
  for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>((n >> (8 * i)) & 0xFF);
  crypto_hash_sha256_update(&state, length, sizeof length);
  crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(text.data()),
                            text.size());
}

// The target checks that preparation, revalidation and the intent share.
Result<void> check_target(repository::Repository& store, std::string_view session_id,
                          std::string_view launch_id) {
  auto session = store.session(launch_id);
  if (!session) return std::unexpected(store_error(session.error()));
  if (session->session_id != session_id) return fail("handoff_target_mismatch");
  if (session->details.archived || session->phase != domain::LaunchPhase::Running)
    return fail("handoff_target_unavailable");
  if (session->agent_state == domain::AgentState::Waiting) return fail("handoff_target_waiting");
  return {};
}

// A permit of the services' file operations, taken without waiting.
class FilePermit {
 public:
  explicit FilePermit(std::shared_ptr<Permits> permits) : permits_(std::move(permits)) {
    if (permits_ && !permits_->try_take()) permits_.reset();
  }
  FilePermit(const FilePermit&) = delete;
  FilePermit& operator=(const FilePermit&) = delete;
  ~FilePermit() {
    if (permits_) permits_->give_back();
  }
  explicit operator bool() const { return permits_ != nullptr; }

 private:
  std::shared_ptr<Permits> permits_;
};

// Writes the paste in chunks, each checked against the viewer's rights,
// within the delivery's time; the first refusal or failure ends it.
Result<void> deliver(LiveRelay& live, const std::string& viewer_key, std::string_view bytes) {
  return live.write_paste(viewer_key, bytes, paste_chunk, Clock::now() + delivery_limit);
}

}  // namespace

std::string preview_digest(std::string_view session_id, std::string_view launch_id,
                           std::string_view text) {
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(digest_tag.data()),
                            digest_tag.size());
  add_length_led(state, session_id);
  add_length_led(state, launch_id);
  add_length_led(state, text);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

Result<protocol::HandoffPreview> prepare_handoff(repository::Repository& store,
                                                 const protocol::HandoffPrepareParams& params) {
  if (auto r = check_target(store, params.session_id, params.launch_id); !r)
    return std::unexpected(r.error());
  if (auto refusal = protocol::handoff_text_refusal(params.text))
    return fail(std::string(*refusal));
  protocol::HandoffPreview preview;
  preview.session_id = params.session_id;
  preview.launch_id = params.launch_id;
  preview.preview = params.text;
  preview.preview_digest = preview_digest(params.session_id, params.launch_id, params.text);
  preview.delivery_semantics = std::string(protocol::paste_only_semantics);
  return preview;
}

Result<json::Value> handoff_request(Core& core, std::string_view method, const json::Value& params,
                                    const std::string& viewer_key, LiveRelay& live) {
  auto& store = *core.repository;
  const bool commit = method == "handoff.commit";
  auto replayed = [&]() -> Result<std::optional<json::Value>> {
    auto stored = store.handoff_replay(params);
    if (!stored) return std::unexpected(store_error(stored.error()));
    return std::move(*stored);
  };
  if (commit) {
    auto stored = replayed();
    if (!stored) return std::unexpected(stored.error());
    if (*stored) return std::move(**stored);
  }
  auto request = json::from_value<protocol::HandoffPrepareParams>(params);
  if (!request) return fail(protocol::parameter_refusal(request.error()));
  if (live.launch() != request->launch_id) return fail("handoff_target_mismatch");

  Result<protocol::HandoffPreview> prepared = fail("files_busy");
  {
    FilePermit permit(core.services.file_permits);
    if (!permit) return fail("files_busy");
    prepared = prepare_handoff(store, *request);
  }

  // One hand-off at a time into one terminal; a commit with the same ids
  // that finished meanwhile answers for this one.
  std::lock_guard handoff_lock(live.handoff_mutex);
  if (commit) {
    auto stored = replayed();
    if (!stored) return std::unexpected(stored.error());
    if (*stored) return std::move(**stored);
  }
  if (!prepared) return std::unexpected(prepared.error());
  if (auto a = live.viewer_allowed(viewer_key, commit); !a) return std::unexpected(a.error());
  if (live.stop_pending() || !live.holder_connected()) return fail("handoff_target_disconnected");
  if (auto r = check_target(store, prepared->session_id, prepared->launch_id); !r)
    return std::unexpected(r.error());
  auto paste = live.paste_bytes(prepared->preview);
  if (!paste) return std::unexpected(paste.error());
  if (!commit) return json::to_value(*prepared);

  auto commit_params = json::from_value<protocol::HandoffCommitParams>(params);
  if (!commit_params) return fail(protocol::parameter_refusal(commit_params.error()));
  auto begun = store.begin_handoff(params, *commit_params, *prepared);
  if (!begun) return std::unexpected(store_error(begun.error()));
  if (*begun) return std::move(**begun);

  auto delivered = deliver(live, viewer_key, *paste);
  std::optional<std::string> failure;
  if (!delivered) failure = delivered.error().message;
  auto finished = store.finish_handoff(params, paste->size(), std::move(failure));
  if (!finished) return std::unexpected(store_error(finished.error()));
  return std::move(*finished);
}

}  // namespace tarv::server
