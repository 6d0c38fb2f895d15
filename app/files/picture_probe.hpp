#pragma once
// The check a picture passes before it is decoded for the preview: its
// size on disk, its format as its name says, and its pixel dimensions read
// from the header alone, so a huge or disguised image never reaches the
// decoder. SVG documents must not refer to anything outside themselves.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tarv::app::files {

inline constexpr std::uint64_t max_svg_bytes = 8'000'000;
inline constexpr std::uint64_t max_picture_bytes = 64'000'000;
inline constexpr std::uint32_t max_picture_side = 16'384;
inline constexpr std::uint64_t max_picture_pixels = 64'000'000;

struct ProbeOutcome {
  bool ok = false;
  // Known for raster pictures; SVG dimensions are not read.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  std::string failure;
  // The very bytes that passed, which the preview decodes: a file changed
  // after its check is never shown unchecked, nor an older picture kept
  // under its name.
  std::shared_ptr<const std::string> bytes;
};
// The verdict alone: whether, the size and the failure (not the bytes).
struct ProbeVerdict {
  bool ok = false;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  std::string failure;
  bool operator==(const ProbeVerdict&) const = default;
  static ProbeVerdict of(const ProbeOutcome& o) { return {o.ok, o.size, o.failure}; }
};

// Blocking: reads the file's metadata and, when they pass, its bytes. Run
// off the UI thread.
ProbeOutcome probe_picture(const std::string& path);

}  // namespace tarv::app::files
