/*
 * Keeps a count of unsettled starts in a marker file and uses it to choose between the remembered
 * view and defaults. load_view_for_start reads the count, chooses, and writes it back one higher;
 * mark_settled deletes the marker, so the next start begins from zero.
 */
#include "shell/start_marker.hpp"

#include <charconv>
#include <cstdio>
#include <string>
#include <system_error>

#include "shell/settings_file.hpp"
#include "tarv/platform/private_files.hpp"

namespace tarv::options {

namespace {

// The count is a few digits; anything longer was not written here.
constexpr std::size_t marker_max_bytes = 64;

void write_count(const std::filesystem::path& data_dir, int count) {
  auto written =
      platform::write_private_file_atomic(data_dir / start_marker_file, std::to_string(count));
  // A failed write is reported and the start goes on, merely uncounted.
  if (!written)
    std::fprintf(stderr, "tarv: cannot count this start: %s\n", written.error().chain().c_str());
}

}  // namespace

int unsettled_starts(const std::filesystem::path& data_dir) {
  auto loaded = settings_file::read(data_dir, start_marker_file, marker_max_bytes);
  if (!loaded.bytes) return 0;
  const std::string& text = *loaded.bytes;
  int count = 0;
  // Parsing stops at the first non-digit, so "2" with a trailing newline still gives 2. No leading
  // number, a value too large for int, or a negative one counts as 0.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (ec != std::errc() || count < 0) return 0;
  return count;
}

ViewFile load_view_for_start(const std::filesystem::path& data_dir,
                             const std::function<ViewFile(const std::filesystem::path&)>& load) {
  int count = unsettled_starts(data_dir);
  ViewFile out;
  std::error_code ec;
  // With a limit of 2, stored counts of 0 and 1 load the view and write 1 and 2; a stored 2 sets
  // the view aside and writes 1. The error_code overload does not throw, and a failed lookup reads
  // as no view file.
  if (count >= unsettled_starts_limit && std::filesystem::exists(data_dir / view_state_file, ec)) {
    out.set_aside =
        settings_file::damaged(data_dir, view_state_file,
                               "crashed_at_start: the window ended while starting " +
                                   std::to_string(count) + " times in a row with this view");
    count = 0;
  } else {
    // No view file to blame: the count begins again instead of growing past the limit.
    if (count >= unsettled_starts_limit) count = 0;
    out = load(data_dir);
  }
  write_count(data_dir, count + 1);
  return out;
}

void mark_settled(const std::filesystem::path& data_dir) {
  // Collects the error so that a marker that cannot be removed does not throw.
  std::error_code ec;
  std::filesystem::remove(data_dir / start_marker_file, ec);
}

}  // namespace tarv::options
