// C entries of snapshots and continuations: results as VIRAREZ_* codes,
// buffers in the caller's allocator.

#include <cstring>
#include <new>
#include <string>

#include "continuation.hpp"
#include "snapshot.hpp"
#include "virarez_terminal.hpp"

using tarv::vt::SnapshotError;

namespace {

// The continuation of a handle; with `accept_idle`, a terminal that does
// not track but whose parser is idle has an empty one.
std::expected<std::string, SnapshotError> continuation_of(const VirarezTerminal& t,
                                                          bool accept_idle) {
  if (accept_idle && !t.continuation.enabled() && t.term.parser().idle()) return std::string{};
  return t.continuation.write();
}

// Copies `bytes` into an exactly sized buffer of `allocator`.
int hand_out(const VirarezAllocator* allocator, const std::string& bytes, uint8_t** out,
             size_t* out_len) {
  if (bytes.empty()) return VIRAREZ_SUCCESS;
  auto* buffer = static_cast<uint8_t*>(virarez_alloc(allocator, bytes.size()));
  if (!buffer) return VIRAREZ_OUT_OF_MEMORY;
  std::memcpy(buffer, bytes.data(), bytes.size());
  *out = buffer;
  *out_len = bytes.size();
  return VIRAREZ_SUCCESS;
}

int encode_result(SnapshotError e) {
  switch (e) {
    case SnapshotError::OutOfMemory: return VIRAREZ_OUT_OF_MEMORY;
    case SnapshotError::Overflow:
    case SnapshotError::PayloadTooLarge:
    case SnapshotError::StringTooLong:
    case SnapshotError::PageCountOverflow: return VIRAREZ_OVERFLOW;
    default: return VIRAREZ_INVALID_VALUE;
  }
}

int decode_result(SnapshotError e) {
  switch (e) {
    case SnapshotError::OutOfMemory: return VIRAREZ_OUT_OF_MEMORY;
    case SnapshotError::EndOfStream: return VIRAREZ_END_OF_STREAM;
    case SnapshotError::ContinuationLimitExceeded: return VIRAREZ_OVERFLOW;
    default: return VIRAREZ_INVALID_VALUE;
  }
}

// Feeds a continuation into a restored terminal as program output and
// checks that the terminal now holds exactly it.
std::expected<void, SnapshotError> restore_continuation(VirarezTerminal& t,
                                                        const std::string& bytes) {
  constexpr std::size_t kChunk = 4096;
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (std::size_t at = 0; at < bytes.size(); at += kChunk)
    t.write({p + at, std::min(kChunk, bytes.size() - at)});
  auto written = t.continuation.write();
  if (!written) {
    if (written.error() == SnapshotError::OutOfMemory)
      return std::unexpected(SnapshotError::OutOfMemory);
    return std::unexpected(SnapshotError::InvalidContinuation);
  }
  if (*written != bytes) return std::unexpected(SnapshotError::InvalidContinuation);
  return {};
}

}  // namespace

struct VirarezSnapshotDecoder {
  enum class State : std::uint8_t { New, Done, Failed };
  VirarezAllocator allocator;
  const uint8_t* bytes;
  size_t len;
  State state = State::New;
  std::uint64_t continuation_limit = 68'157'440;
  bool track = false;
  bool compress = false;
};

extern "C" {

int virarez_terminal_continuation_alloc(VirarezTerminal* terminal,
                                        const VirarezAllocator* allocator, uint8_t** out,
                                        size_t* out_len) {
  if (!out || !out_len) return VIRAREZ_INVALID_VALUE;
  *out = nullptr;
  *out_len = 0;
  if (!terminal) return VIRAREZ_INVALID_VALUE;
  const auto bytes = continuation_of(*terminal, false);
  if (!bytes)
    return bytes.error() == SnapshotError::OutOfMemory ? VIRAREZ_OUT_OF_MEMORY
                                                       : VIRAREZ_INVALID_VALUE;
  return hand_out(allocator, *bytes, out, out_len);
}

int virarez_snapshot_encode_alloc(VirarezTerminal* terminal, const VirarezAllocator* allocator,
                                  uint8_t** out, size_t* out_len) {
  if (!out || !out_len) return VIRAREZ_INVALID_VALUE;
  *out = nullptr;
  *out_len = 0;
  if (!terminal) return VIRAREZ_INVALID_VALUE;
  try {
    const auto continuation = continuation_of(*terminal, true);
    if (!continuation)
      return encode_result(continuation.error() == SnapshotError::OutOfMemory
                               ? SnapshotError::OutOfMemory
                               : SnapshotError::InvalidValue);
    std::string stream;
    if (auto r = tarv::vt::encode_snapshot(terminal->term, *continuation, stream); !r)
      return encode_result(r.error());
    return hand_out(allocator, stream, out, out_len);
  } catch (const std::bad_alloc&) {
    return VIRAREZ_OUT_OF_MEMORY;
  }
}

int virarez_snapshot_decoder_new_buf(const VirarezAllocator* allocator,
                                     VirarezSnapshotDecoder** out, const uint8_t* bytes,
                                     size_t len) {
  if (!out) return VIRAREZ_INVALID_VALUE;
  *out = nullptr;
  if (!bytes && len != 0) return VIRAREZ_INVALID_VALUE;
  const VirarezAllocator a = virarez_resolve_allocator(allocator);
  void* memory = a.alloc(a.ctx, sizeof(VirarezSnapshotDecoder));
  if (!memory) return VIRAREZ_OUT_OF_MEMORY;
  *out = new (memory) VirarezSnapshotDecoder{a, bytes, len};
  return VIRAREZ_SUCCESS;
}

int virarez_snapshot_decoder_set(VirarezSnapshotDecoder* decoder, int option, const void* value) {
  if (!decoder || !value || decoder->state != VirarezSnapshotDecoder::State::New)
    return VIRAREZ_INVALID_VALUE;
  switch (option) {
    case VIRAREZ_SNAPSHOT_CONTINUATION_LIMIT:
      std::memcpy(&decoder->continuation_limit, value, sizeof decoder->continuation_limit);
      return VIRAREZ_SUCCESS;
    case VIRAREZ_SNAPSHOT_TRACK_CONTINUATION:
      decoder->track = *static_cast<const uint8_t*>(value) != 0;
      return VIRAREZ_SUCCESS;
    case VIRAREZ_SNAPSHOT_COMPRESS_PAGES:
      decoder->compress = *static_cast<const uint8_t*>(value) != 0;
      return VIRAREZ_SUCCESS;
    default: return VIRAREZ_INVALID_VALUE;
  }
}

int virarez_snapshot_decoder_decode(VirarezSnapshotDecoder* decoder, VirarezTerminal** out) {
  if (!out) return VIRAREZ_INVALID_VALUE;
  *out = nullptr;
  if (!decoder || decoder->state != VirarezSnapshotDecoder::State::New)
    return VIRAREZ_INVALID_VALUE;
  decoder->state = VirarezSnapshotDecoder::State::Failed;
  tarv::vt::SnapshotDecodeOptions options;
  options.continuation_limit = decoder->continuation_limit;
  options.compress_pages = decoder->compress;
  auto decoded = tarv::vt::decode_snapshot({decoder->bytes, decoder->len}, options);
  if (!decoded) return decode_result(decoded.error());

  const VirarezAllocator& a = decoder->allocator;
  void* memory = a.alloc(a.ctx, sizeof(VirarezTerminal));
  if (!memory) return VIRAREZ_OUT_OF_MEMORY;
  VirarezTerminal* terminal = nullptr;
  try {
    terminal = new (memory) VirarezTerminal(a, std::move(*decoded->terminal));
    const std::string& continuation = decoded->continuation;
    const std::uint64_t limit = decoder->track ? decoder->continuation_limit : continuation.size();
    terminal->continuation.set_limit(limit, terminal->term.parser());
    if (!continuation.empty()) {
      if (auto r = restore_continuation(*terminal, continuation); !r) {
        virarez_terminal_free(terminal);
        return decode_result(r.error() == SnapshotError::OutOfMemory
                                 ? r.error()
                                 : SnapshotError::InvalidContinuation);
      }
    }
    if (!decoder->track) terminal->continuation.set_limit(0, terminal->term.parser());
  } catch (const std::bad_alloc&) {
    if (terminal) {
      virarez_terminal_free(terminal);
    } else {
      a.free(a.ctx, memory, sizeof(VirarezTerminal));
    }
    return VIRAREZ_OUT_OF_MEMORY;
  }
  decoder->state = VirarezSnapshotDecoder::State::Done;
  *out = terminal;
  return VIRAREZ_SUCCESS;
}

void virarez_snapshot_decoder_free(VirarezSnapshotDecoder* decoder) { virarez_destroy(decoder); }

}  // extern "C"
