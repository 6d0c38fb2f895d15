// Feeds arbitrary bytes through the frame decoder as a stream reader does:
// every frame it accepts must encode back to exactly the bytes it was read
// from, and the text helpers must take any bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tarv/protocol/frame.hpp"
#include "tarv/protocol/frame_decoder.hpp"
#include "tarv/protocol/paths.hpp"
#include "tarv/protocol/refusal.hpp"
#include "tarv/protocol/stream_payloads.hpp"

using namespace tarv::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ByteView rest(data, size);
  FrameDecoder decoder;
  while (!rest.empty()) {
    const auto used = decoder.feed(rest);
    if (!used || !decoder.complete()) break;
    const Frame frame = decoder.take();
    auto encoded = encode(frame);
    const auto consumed = rest.first(*used);
    if (!encoded || !std::ranges::equal(*encoded, consumed)) std::abort();
    rest = rest.subspan(*used);
  }

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)Refusal::of(text);
  (void)lossy_utf8(ByteView(data, size));
  (void)escape_shell_path_for(ShellTarget::posix, text);
  (void)escape_shell_path_for(ShellTarget::windows, text);
  (void)tilde(std::filesystem::path("/home/u"), text);
  return 0;
}
