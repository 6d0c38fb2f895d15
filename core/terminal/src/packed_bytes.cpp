#include "tarv/terminal/packed_bytes.hpp"

#include <lz4.h>

namespace tarv::terminal {

PackedBytes PackedBytes::pack(std::string_view raw) {
  PackedBytes p;
  p.raw_size_ = raw.size();
  if (raw.size() <= static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) {
    std::string out(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(raw.size()))),
                    '\0');
    const int n = LZ4_compress_default(raw.data(), out.data(), static_cast<int>(raw.size()),
                                       static_cast<int>(out.size()));
    if (n > 0 && static_cast<std::size_t>(n) < raw.size()) {
      // An exact copy: no spare room is kept for as long as the bytes are.
      p.bytes_.assign(out.data(), static_cast<std::size_t>(n));
      p.packed_ = true;
      return p;
    }
  }
  p.bytes_.assign(raw.data(), raw.size());
  return p;
}

bool PackedBytes::append_to(std::string& out) const {
  if (!packed_) {
    out += bytes_;
    return true;
  }
  const std::size_t at = out.size();
  out.resize(at + raw_size_);
  const int n = LZ4_decompress_safe(bytes_.data(), out.data() + at, static_cast<int>(bytes_.size()),
                                    static_cast<int>(raw_size_));
  if (n >= 0 && static_cast<std::size_t>(n) == raw_size_) return true;
  out.resize(at);
  return false;
}

}  // namespace tarv::terminal
