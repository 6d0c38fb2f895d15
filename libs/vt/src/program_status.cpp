/*
 * Turns the text of an OSC 7501 payload into a probe, a checked report or an error, and later into
 * the separate fields of a report. Parsing and field extraction split the payload with the same
 * helper and take the last qualifying value of a key, so they agree on duplicates. The parser only
 * checks the title and message and hands on a view of the payload, from which
 * program_status_fields decodes them again. No state is kept between calls, but the payload's
 * memory must outlive the views returned.
 */
#include "program_status.hpp"

#include <array>
#include <vector>

#include "tarv/text/utf8.hpp"

namespace tarv::vt {
namespace {

constexpr std::size_t kMaxPayload = 4087;
constexpr std::size_t kMaxKey = 16;
constexpr std::size_t kMaxId = 128, kMaxIdSegments = 8, kMaxIdSegment = 32;
// The base64 limits follow from the decoded ones below: 192 bytes take 192 / 3 * 4 = 256
// characters, and 2,048 bytes take 683 groups of four, 2,732 characters.
constexpr std::size_t kMaxApp = 32, kMaxTitle = 256, kMaxMessage = 2732;
constexpr std::size_t kMaxTitleText = 192, kMaxText = 2048;

bool is_space(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool is_identifier_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '+' || c == '-';
}

// Includes the whole base64 alphabet and its padding. A ':' cannot reach a value, because it
// separates the fields.
bool is_value_byte(char c) { return is_identifier_byte(c) || c == ',' || c == '/' || c == '='; }

// True for an empty view, so an empty value qualifies and callers that need content must test for
// it.
template <class Pred>
bool all_of(std::string_view s, Pred pred) {
  for (char c : s)
    if (!pred(c)) return false;
  return true;
}

struct Field {
  std::string_view key, value;
  bool qualifies;  // every byte of the value is in the value alphabet
};

// The key-value fields of a payload, in order.
std::vector<Field> fields_of(std::string_view payload) {
  std::vector<Field> out;
  while (true) {
    const auto colon = payload.find(':');
    const std::string_view field = payload.substr(0, colon);
    // Only the first '=' splits, so padding stays in the value: "title=YQ==" gives the key "title"
    // and the value "YQ==". A piece without '=' is skipped.
    if (const auto eq = field.find('='); eq != std::string_view::npos) {
      const std::string_view value = trim(field.substr(eq + 1));
      out.push_back({trim(field.substr(0, eq)), value, all_of(value, is_value_byte)});
    }
    if (colon == std::string_view::npos) break;
    payload.remove_prefix(colon + 1);
  }
  return out;
}

// The last qualifying value of `key`.
std::optional<std::string_view> last_value(const std::vector<Field>& fields, std::string_view key) {
  // A later value that does not qualify leaves the earlier one standing, but a later empty one
  // replaces it: "state=idle:state=" yields an empty state.
  std::optional<std::string_view> v;
  for (const Field& f : fields)
    if (f.key == key && f.qualifies) v = f.value;
  return v;
}

std::optional<ProgramStatusError> check_id(std::string_view id) {
  if (id.size() > kMaxId) return ProgramStatusError::TooLong;
  std::size_t segments = 0;
  while (true) {
    const auto slash = id.find('/');
    const std::string_view segment = id.substr(0, slash);
    // The count rises before the test, so eight segments pass and a ninth is refused.
    if (++segments > kMaxIdSegments || segment.size() > kMaxIdSegment)
      return ProgramStatusError::TooLong;
    // An empty segment comes from an empty id, a slash at either end or "a//b". A ',' or '='
    // passes the value alphabet but fails here.
    if (segment.empty() || !all_of(segment, is_identifier_byte))
      return ProgramStatusError::InvalidId;
    if (slash == std::string_view::npos) return std::nullopt;
    id.remove_prefix(slash + 1);
  }
}

// Checks duplicates too, not just the value that would win, so one overlong earlier title refuses
// the report. The order decides which error is reported: an overlong key comes before a bad id,
// and a bad id before an overlong app, title or message.
std::optional<ProgramStatusError> check_lengths(const std::vector<Field>& fields) {
  for (const Field& f : fields)
    if (f.key.size() > kMaxKey) return ProgramStatusError::TooLong;
  for (const Field& f : fields)
    if (f.key == "id" && f.qualifies)
      if (auto e = check_id(f.value)) return e;
  const std::pair<std::string_view, std::size_t> limits[] = {
      {"app", kMaxApp}, {"title", kMaxTitle}, {"msg", kMaxMessage}};
  for (const auto& [key, limit] : limits)
    for (const Field& f : fields)
      if (f.key == key && f.qualifies && f.value.size() > limit) return ProgramStatusError::TooLong;
  return std::nullopt;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool safe_text(std::string_view text) {
  // Validity comes first, then the test runs on code points, because U+0080 to U+009F are valid
  // UTF-8 as two bytes each. Tab and newline are refused with the other controls.
  if (!text::is_valid_utf8(text)) return false;
  for (char32_t c : text::decode_utf8(text))
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) return false;
  return true;
}

}  // namespace

std::expected<std::string, ProgramStatusError> decode_program_status_text(std::string_view b64) {
  std::size_t decoded = 0;
  std::size_t padding = 0;
  if (!b64.empty() && b64.back() == '=') {
    if (b64.size() % 4 != 0) return std::unexpected(ProgramStatusError::InvalidText);
    padding = 1 + (b64.size() >= 2 && b64[b64.size() - 2] == '=');
    decoded = b64.size() / 4 * 3 - padding;
  } else {
    // A single character left over carries 6 bits, too few for a byte.
    if (b64.size() % 4 == 1) return std::unexpected(ProgramStatusError::InvalidText);
    // Without padding, two leftover characters add one byte and three add two: "YWI" gives 3 * 3 /
    // 4 = 2.
    decoded = b64.size() / 4 * 3 + (b64.size() % 4) * 3 / 4;
  }
  // Known from the length alone, so oversized text is refused before any decoding. 2,732
  // characters ending in one '=' give 2,048 bytes and pass; without padding they give 2,049 and
  // fail.
  if (decoded > kMaxText) return std::unexpected(ProgramStatusError::TooLong);
  const std::string_view data = b64.substr(0, b64.size() - padding);
  std::string out;
  out.reserve(decoded);
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : data) {
    const int v = base64_value(c);
    if (v < 0) return std::unexpected(ProgramStatusError::InvalidText);  // '=' inside counts too
    // At most 12 bits are pending here. Older bits may shift out at the top, since only those from
    // `count` up to the next eight are read.
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  if (!safe_text(out)) return std::unexpected(ProgramStatusError::InvalidText);
  return out;
}

std::expected<ProgramStatusCommand, ProgramStatusError> parse_program_status(
    std::string_view payload, std::uint8_t terminator) {
  if (payload.empty()) return std::unexpected(ProgramStatusError::NoPayload);
  if (payload.size() > kMaxPayload) return std::unexpected(ProgramStatusError::PayloadTooLong);
  if (payload == "?") {
    ProgramStatusCommand probe;
    probe.probe = true;
    probe.answer_with_bel = terminator == 0x07;
    return probe;
  }
  const std::vector<Field> fields = fields_of(payload);
  if (auto e = check_lengths(fields)) return std::unexpected(*e);
  // The decoded text is dropped; only its errors and size matter here.
  if (auto title = last_value(fields, "title")) {
    auto text = decode_program_status_text(*title);
    if (!text) return std::unexpected(text.error());
    if (text->size() > kMaxTitleText) return std::unexpected(ProgramStatusError::TooLong);
  }
  if (auto msg = last_value(fields, "msg")) {
    if (auto text = decode_program_status_text(*msg); !text) return std::unexpected(text.error());
  }
  // Looked up last, so a bad title or message is reported ahead of a missing or unknown state.
  const auto state = last_value(fields, "state");
  if (!state) return std::unexpected(ProgramStatusError::InvalidState);
  // The index becomes the state number ("blocked" gives 3), so reordering kProgramStates would
  // change the meaning of reports.
  for (std::uint32_t i = 0; i < std::size(kProgramStates); ++i)
    if (*state == kProgramStates[i]) {
      ProgramStatusCommand report;
      report.payload = payload;
      report.state = i;
      return report;
    }
  return std::unexpected(ProgramStatusError::InvalidState);
}

std::optional<std::string> program_status_warning(std::string_view payload,
                                                  ProgramStatusError error) {
  switch (error) {
    case ProgramStatusError::NoPayload: return std::nullopt;
    case ProgramStatusError::PayloadTooLong:
      return "OSC 7501 sequence too long len=" + std::to_string(payload.size());
    case ProgramStatusError::TooLong: return "invalid OSC 7501 report err=error.TooLong";
    case ProgramStatusError::InvalidId: return "invalid OSC 7501 report err=error.InvalidId";
    case ProgramStatusError::InvalidText: return "invalid OSC 7501 report err=error.InvalidText";
    case ProgramStatusError::InvalidState: return "invalid OSC 7501 report err=error.InvalidState";
  }
  return std::nullopt;
}

std::string program_status_probe_answer(bool bel) {
  std::string out =
      "\x1b]7501;?:states=idle,working,done,blocked,error:kinds=permission,question,auth";
  out += bel ? "\x07" : "\x1b\\";
  return out;
}

ProgramStatusFields program_status_fields(std::string_view payload, std::uint32_t state) {
  const std::vector<Field> fields = fields_of(payload);
  ProgramStatusFields out;
  out.state = state;
  auto text_of = [&](std::string_view key) -> std::string {
    const auto v = last_value(fields, key);
    if (!v || v->empty()) return {};
    // Undecodable text ends up the same as an absent field.
    return decode_program_status_text(*v).value_or(std::string{});
  };
  out.title = text_of("title");
  out.message = text_of("msg");
  if (state == kStateBlocked) {
    static constexpr std::string_view kKinds[] = {"permission", "question", "auth"};
    if (const auto kind = last_value(fields, "kind"))
      for (std::uint32_t i = 0; i < 3; ++i)
        if (*kind == kKinds[i]) out.kind = i + 1;
  }
  if (state == kStateWorking || state == kStateBlocked) {
    // An empty value has to be excluded, or the loop would accept it as 0.
    if (const auto progress = last_value(fields, "progress"); progress && !progress->empty()) {
      unsigned value = 0;
      bool ok = true;
      for (char c : *progress) {
        // Testing the bound after each digit also prevents overflow: "100" passes, while "1000"
        // stops at its fourth digit.
        if (c < '0' || c > '9' || (value = value * 10 + static_cast<unsigned>(c - '0')) > 100) {
          ok = false;
          break;
        }
      }
      if (ok) out.progress = static_cast<std::uint8_t>(value);
    }
  }
  out.id = last_value(fields, "id").value_or(std::string_view{});
  // The parser checks only the app's length, so a name such as "a/b" gets this far and is left out
  // without an error.
  if (const auto app = last_value(fields, "app"); app && all_of(*app, is_identifier_byte))
    out.app = *app;
  return out;
}

}  // namespace tarv::vt
