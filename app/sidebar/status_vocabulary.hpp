#pragma once
// The shared words and marks for the state of a session and of a notice:
// the status dot every view draws, the tone of a notice text, the guidance
// sentence about progress reporting, local read marks, and the clock.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tarv/display/sidebar_projection.hpp"
#include "tarv/ui/element.hpp"

namespace tarv::app::status {

enum class NoticeTone : std::uint8_t { Progress, Warning, Success };

NoticeTone notice(std::string_view text);
std::optional<std::string_view> status_guidance(const protocol::Session& s, bool synced);
// 0xRRGGBB of a tone's mark in a scheme; none for idle and muted.
std::optional<std::uint32_t> tone_colour(protocol::Tone tone, std::uint8_t scheme);
// The spinner frame of the working dot at `now_ms` (0..7).
int spinner_frame(std::int64_t now_ms);
ui::Element status_dot(protocol::Tone tone, std::uint8_t scheme, std::int64_t now_ms);
// The mark of a run whose process has ended (exited or stopped) and that
// has nothing new to show: a hollow ring where a live run's dot would be.
ui::Element ended_mark(std::uint8_t scheme);
ui::Element status_lane(protocol::Tone tone, std::uint8_t scheme, std::int64_t now_ms);
// Clears the local unread mark of one run's turn in each list.
void read_locally(std::span<protocol::Session> sessions, std::string_view launch_id,
                  std::uint64_t turn_sequence);
std::int64_t now_ms();

}  // namespace tarv::app::status
