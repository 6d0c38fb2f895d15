// Name search (fuzzy subsequence with a ranking) and text search (plain
// needle, smart case, within a time budget) over a folder's listing.

#include "tarv/files/project_search.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "tarv/files/workspace_paths.hpp"
#include "tarv/json/json.hpp"
#include "tarv/protocol/file_text.hpp"
#include "tarv/protocol/refusal.hpp"
#include "text_chars.hpp"

namespace tarv::files {

namespace {

constexpr std::size_t kQueryChars = 256;
constexpr std::size_t kFindMax = 50;
constexpr std::size_t kGrepMax = 200;
constexpr std::size_t kHitsPerFile = 20;
constexpr std::size_t kGrepFileSize = 1'048'576;
constexpr std::size_t kBinaryProbe = 8192;
constexpr auto kBudget = std::chrono::seconds(2);

Outcome<path> search_workspace(std::string_view cwd) {
  if (cwd.empty() || cwd.front() != '/') return fail("workspace_must_be_absolute");
  char* real = ::realpath(std::string(cwd).c_str(), nullptr);
  if (real == nullptr) return fail(std::strerror(errno));
  path folder(real);
  std::free(real);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return fail("workspace_not_a_directory");
  return folder;
}

bool boundary(std::u32string_view chars, std::size_t i) {
  if (i == 0) return true;
  const char32_t prev = chars[i - 1];
  if (prev == U' ' || prev == U'-' || prev == U'.' || prev == U'/' || prev == U'_') return true;
  return is_lower(prev) && is_upper(chars[i]);
}

// Reads a regular file of at most 1 MiB without blocking on special files.
std::optional<std::string> read_small(const path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::optional<std::string> out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_size) <= kGrepFileSize) {
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    bool ok = true;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    if (ok) out = std::move(bytes);
  }
  ::close(fd);
  return out;
}

bool all_ascii(std::string_view bytes) {
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The text with every character replaced by the first character of its
// lower-case mapping; line feeds stay in place, so lines correspond.
std::string lowered(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  if (all_ascii(text)) {
    for (const char c : text) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    return out;
  }
  for (const char32_t c : decode_chars(text)) append_utf8(out, lower_first(c));
  return out;
}

struct Needle {
  std::string bytes;     // in the compared form
  std::u32string chars;  // the same as characters
  bool fold = false;
};

// The character index of the first occurrence of the needle in a line.
std::optional<std::size_t> find_in_line(std::string_view line, const Needle& needle) {
  std::u32string chars = decode_chars(line);
  if (needle.fold)
    for (auto& c : chars) c = lower_first(c);
  const auto at = std::u32string_view(chars).find(needle.chars);
  if (at == std::u32string_view::npos) return std::nullopt;
  return at;
}

// Searches one file's text; returns false when the result is full.
bool grep_file(const std::string& rel, std::string_view text, const Needle& needle,
               std::size_t limit, protocol::GrepResult& result) {
  const std::string folded = needle.fold ? lowered(text) : std::string();
  const std::string_view hay = needle.fold ? std::string_view(folded) : text;
  std::size_t hits = 0;
  std::size_t line_no = 1;
  std::size_t counted_to = 0;  // line feeds counted in hay[0, counted_to)
  std::size_t from = 0;
  // Original line starts, walked in step with the compared form's lines.
  std::size_t orig_line_start = 0;
  std::size_t orig_line_no = 1;
  while (from < hay.size()) {
    const auto at = hay.find(needle.bytes, from);
    if (at == std::string_view::npos) break;
    line_no +=
        static_cast<std::size_t>(std::count(hay.begin() + static_cast<std::ptrdiff_t>(counted_to),
                                            hay.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    counted_to = at;
    while (orig_line_no < line_no) {
      orig_line_start = text.find('\n', orig_line_start) + 1;
      ++orig_line_no;
    }
    const auto orig_end = text.find('\n', orig_line_start);
    std::string_view line = text.substr(orig_line_start, orig_end == std::string_view::npos
                                                             ? std::string_view::npos
                                                             : orig_end - orig_line_start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto hay_eol = hay.find('\n', at);
    from = hay_eol == std::string_view::npos ? hay.size() : hay_eol + 1;
    const auto start = find_in_line(line, needle);
    if (!start) continue;  // the needle spanned a line break
    if (hits == kHitsPerFile) return true;
    if (result.matches.size() == limit) {
      result.truncated = true;
      return false;
    }
    auto window = protocol::hit_window(line, *start, *start + needle.chars.size());
    result.matches.push_back({rel, static_cast<std::uint32_t>(line_no), std::move(window.text),
                              window.start, window.end});
    ++hits;
  }
  return true;
}

}  // namespace

std::optional<std::vector<std::size_t>> tightest(std::u32string_view query,
                                                 std::u32string_view candidate, std::size_t first) {
  if (first >= candidate.size() || query.empty()) return std::nullopt;
  std::size_t q = 0;
  std::size_t end = first;
  for (; end < candidate.size(); ++end)
    if (candidate[end] == query[q] && ++q == query.size()) break;
  if (q < query.size()) return std::nullopt;
  std::vector<std::size_t> positions(query.size());
  std::size_t k = query.size();
  for (std::size_t i = end + 1; i-- > first && k > 0;)
    if (candidate[i] == query[k - 1]) positions[--k] = i;
  return positions;
}

std::optional<Ranked> rank(std::u32string_view query, bool query_has_slash,
                           std::u32string_view chars, std::u32string_view folded) {
  std::size_t base = 0;
  if (const auto slash = chars.rfind(U'/'); slash != std::u32string_view::npos) base = slash + 1;
  std::optional<std::vector<std::size_t>> positions;
  bool basename_match = false;
  if (!query_has_slash) {
    positions = tightest(query, folded, base);
    basename_match = positions.has_value();
  }
  if (!positions) positions = tightest(query, folded, 0);
  if (!positions) return std::nullopt;
  std::int64_t score = 0;
  for (std::size_t i = 0; i < positions->size(); ++i) {
    const std::size_t p = (*positions)[i];
    score += boundary(chars, p) ? 26 : 16;
    if (i == 0) continue;
    const std::size_t prev = (*positions)[i - 1];
    if (p == prev + 1)
      score += 8;
    else
      score -= static_cast<std::int64_t>(std::min<std::size_t>(p - prev - 1, 12));
  }
  if (basename_match) {
    score += positions->front() == base ? 52 : 40;
    const std::u32string_view name = folded.substr(base);
    const std::u32string_view stem = name.substr(0, name.find(U'.'));
    if (name == query || stem == query) score += 30;
  }
  score -= static_cast<std::int64_t>(chars.size() / 6);
  return Ranked{score, std::move(*positions)};
}

Outcome<protocol::FindResult> SearchService::find(std::string_view cwd, std::string_view query,
                                                  std::size_t limit) {
  auto folder = search_workspace(cwd);
  if (!folder) return fail(folder.error());
  const auto list = listing(folder->native());
  const std::u32string q = decode_chars(query);
  if (q.size() > kQueryChars) return fail("search_query_too_long");
  protocol::FindResult result;
  result.workspace = lossy_text(folder->native());
  result.truncated = list->truncated;
  if (q.empty()) return result;
  std::u32string folded;
  for (const char32_t c : q) append_full_lower(folded, c);
  const bool has_slash = q.find(U'/') != std::u32string::npos;
  struct Candidate {
    std::int64_t score;
    std::size_t index;
    std::vector<std::size_t> positions;
  };
  std::vector<Candidate> found;
  for (std::size_t i = 0; i < list->paths.size(); ++i)
    if (auto r = rank(folded, has_slash, list->chars[i], list->folded[i]))
      found.push_back({r->score, i, std::move(r->positions)});
  const std::size_t keep = std::min(std::clamp<std::size_t>(limit, 1, kFindMax), found.size());
  const auto better = [&](const Candidate& a, const Candidate& b) {
    if (a.score != b.score) return a.score > b.score;
    return list->paths[a.index] < list->paths[b.index];
  };
  std::partial_sort(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(keep), found.end(),
                    better);
  for (std::size_t i = 0; i < keep; ++i) {
    protocol::FoundFile f{list->paths[found[i].index], {}};
    f.positions.assign(found[i].positions.begin(), found[i].positions.end());
    result.matches.push_back(std::move(f));
  }
  return result;
}

Outcome<protocol::GrepResult> SearchService::grep(std::string_view cwd, std::string_view query,
                                                  std::size_t limit) {
  auto folder = search_workspace(cwd);
  if (!folder) return fail(folder.error());
  const auto list = listing(folder->native());
  const std::u32string q = decode_chars(query);
  if (q.size() > kQueryChars) return fail("search_query_too_long");
  limit = std::clamp<std::size_t>(limit, 1, kGrepMax);
  const auto deadline = std::chrono::steady_clock::now() + kBudget;
  protocol::GrepResult result;
  result.workspace = lossy_text(folder->native());
  result.truncated = list->truncated;
  if (std::all_of(q.begin(), q.end(), is_white)) return result;
  Needle needle;
  needle.fold = std::none_of(q.begin(), q.end(), is_upper);
  for (const char32_t c : q) {
    const char32_t k = needle.fold ? lower_first(c) : c;
    needle.chars.push_back(k);
    append_utf8(needle.bytes, k);
  }
  for (const auto& rel : list->paths) {
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timed_out = true;
      result.truncated = true;
      break;
    }
    auto bytes = read_small(*folder / rel);
    if (!bytes) continue;
    if (std::string_view(*bytes).substr(0, kBinaryProbe).find('\0') != std::string_view::npos)
      continue;
    ++result.searched;
    const std::string text = valid_utf8(*bytes) ? std::move(*bytes) : lossy_text(*bytes);
    if (!grep_file(rel, text, needle, limit, result)) break;
  }
  return result;
}

Outcome<json::Value> handle_search_request(SearchService& service, std::string_view method,
                                           const json::Value& params) {
  auto p = json::from_value<protocol::SearchQuery>(params);
  if (!p) return fail(protocol::parameter_refusal(p.error()));
  const std::size_t given = p->limit.value_or(0);
  if (method == "files.find") {
    auto r = service.find(p->cwd, p->query, given == 0 ? kFindMax : given);
    if (!r) return fail(r.error());
    return json::to_value(*r);
  }
  if (method == "files.search") {
    auto r = service.grep(p->cwd, p->query, given == 0 ? kGrepMax : given);
    if (!r) return fail(r.error());
    return json::to_value(*r);
  }
  return fail("method_not_found");
}

}  // namespace tarv::files
