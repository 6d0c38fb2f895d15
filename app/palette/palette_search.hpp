#pragma once
// The palette's searches through the service: when a query is worth a
// request, how a reply becomes palette rows and remarks, and the texts the
// file modes show while they have no rows. The window owns the task; this
// file owns every decision that does not need it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "palette/palette_catalogue.hpp"
#include "tarv/client/error.hpp"
#include "tarv/protocol/files.hpp"
#include "tarv/protocol/session_queries.hpp"

namespace tarv::app::palette {

// The search state of one palette opening.
struct Found {
  std::vector<Item> items;                  // rows of the two file modes
  std::vector<protocol::Session> sessions;  // hits of the session search
  std::string query;                        // the trimmed query the results answer
  std::string notice;                       // a remark about the last result
  std::uint64_t generation = 0;             // advanced at every search decision
  bool searching = false;                   // started and not yet applied
  bool busy = false;                        // the service stayed busy through every retry
};

// A busy service is asked again this many times, each after a fresh wait,
// before the palette says it is busy: a service that stays busy must not
// keep the palette searching for ever.
inline constexpr unsigned busy_retries = 3;
// The session search asks for at most this many sessions.
inline constexpr std::uint64_t session_search_limit = 25;

// How long a query rests before its request is sent.
unsigned search_delay_ms(PaletteMode mode);

// Whether the trimmed query of a mode is worth a request. The general mode
// searches only while some folder has sessions the window has not loaded.
bool wants_search(PaletteMode mode, std::string_view trimmed, bool sessions_incomplete,
                  bool connected);

using Reply =
    std::variant<protocol::FindResult, protocol::GrepResult, protocol::SessionSearchResult>;

// The byte range of the characters [start, end) of a text; none when either
// lies past its end, empty at start when end is not after it.
std::optional<std::pair<std::size_t, std::size_t>> byte_range(std::string_view text,
                                                              std::uint64_t start,
                                                              std::uint64_t end);
Item file_row(const protocol::FoundFile& file);
Item hit_row(const protocol::TextHit& hit);

// A decision not to search: the results are cleared at once.
void settle_without_search(Found& found, std::string trimmed);

enum class Applied : std::uint8_t { Dropped, Retry, Done };
// Applies the reply of the search started at `generation` for `query` in
// `mode`, `attempt` being how many busy answers came before it. A reply of
// an older search is dropped; a busy answer asks for a retry while retries
// are left; whatever else becomes rows and a remark.
Applied apply_reply(Found& found, std::uint64_t generation, PaletteMode mode, std::string query,
                    unsigned attempt, std::expected<Reply, client::Error> reply);

// The one line of a row list without rows.
std::string empty_text(PaletteMode mode, std::string_view trimmed, const Found& found);
// The text at the footer's end. `split_down` is the pending split's
// direction, when one waits for an agent.
std::string footer_text(PaletteMode mode, std::string_view project, const Found& found,
                        std::optional<bool> split_down);

}  // namespace tarv::app::palette
