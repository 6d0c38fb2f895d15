// C entries of snapshots and continuations. Encoding and decoding are still
// being written: until then every entry refuses with VIRAREZ_INVALID_VALUE,
// so callers can link and handle the refusal.

#include "tarv/vt/virarez.h"

extern "C" {

int virarez_terminal_continuation_alloc(VirarezTerminal* terminal, const VirarezAllocator*, uint8_t** out,
                                        size_t* out_len) {
  if (out) *out = nullptr;
  if (out_len) *out_len = 0;
  (void)terminal;
  return VIRAREZ_INVALID_VALUE;
}

int virarez_snapshot_encode_alloc(VirarezTerminal* terminal, const VirarezAllocator*, uint8_t** out,
                                  size_t* out_len) {
  if (out) *out = nullptr;
  if (out_len) *out_len = 0;
  (void)terminal;
  return VIRAREZ_INVALID_VALUE;
}

int virarez_snapshot_decoder_new_buf(const VirarezAllocator*, VirarezSnapshotDecoder** out, const uint8_t*,
                                     size_t) {
  if (out) *out = nullptr;
  return VIRAREZ_INVALID_VALUE;
}

int virarez_snapshot_decoder_set(VirarezSnapshotDecoder*, int, const void*) { return VIRAREZ_INVALID_VALUE; }

int virarez_snapshot_decoder_decode(VirarezSnapshotDecoder*, VirarezTerminal** out) {
  if (out) *out = nullptr;
  return VIRAREZ_INVALID_VALUE;
}

void virarez_snapshot_decoder_free(VirarezSnapshotDecoder*) {}

}  // extern "C"
