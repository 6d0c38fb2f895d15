// Feeds arbitrary bytes through the frame checks as a stream reader sees
// them: every frame the checks accept must encode back to exactly the bytes
// it was read from, and the text helpers must take any bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tarv/protocol/frame.hpp"
#include "tarv/protocol/paths.hpp"
#include "tarv/protocol/refusal.hpp"
#include "tarv/protocol/stream_payloads.hpp"

using namespace tarv::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteView rest(data, size);
  while (rest.size() >= frame_header_size) {
    auto header = decode_header(rest.first<frame_header_size>());
    if (!header) break;
    const auto body = rest.subspan(frame_header_size);
    if (body.size() < header->length) break;
    Frame frame{header->channel, header->kind,
                Bytes(body.begin(), body.begin() + header->length)};
    if (!validate_frame(frame)) break;
    auto encoded = encode(frame);
    const auto consumed = rest.first(frame_header_size + header->length);
    if (!encoded || !std::equal(encoded->begin(), encoded->end(), consumed.begin(),
                                consumed.end())) {
      std::abort();
    }
    rest = rest.subspan(consumed.size());
  }

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)Refusal::of(text);
  (void)lossy_utf8(ByteView(data, size));
  (void)escape_shell_path_for(ShellTarget::posix, text);
  (void)escape_shell_path_for(ShellTarget::windows, text);
  (void)tilde(std::filesystem::path("/home/u"), text);
  return 0;
}
