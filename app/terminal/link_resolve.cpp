/*
 * Turns candidate links into things that exist on disk, into the words shown while hovering, and
 * into the command that opens a URL. Every file system answer comes from `check_path`, which is
 * reached either directly through `resolve_hit_target` and `resolve_hover_hits`, or through
 * `run_checks`, whose answers `LinkChecks` caches between calls. In the cached route, `hover`
 * hands out the paths it lacks, `run_checks` answers them, `store` files the answers, and a second
 * `hover` gives the choice. Hits are taken in list order on both routes, so the caller's order is
 * the order of preference.
 */
#include "terminal/link_resolve.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tarv/text/utf8.hpp"
#include "terminal/link_uri.hpp"

namespace tarv::app::terminal::links {
namespace fs = std::filesystem;
namespace {

// "Ctrl" is what the desktop's link modifier is on Linux.
constexpr std::string_view kModifierClick = "Ctrl+点击";
constexpr std::string_view kClick = "点击";

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Whether `path` is `prefix` or lies below it, whole components only.
bool starts_with_components(std::string_view path, std::string_view prefix) {
  while (prefix.size() > 1 && is_sep(prefix.back())) prefix.remove_suffix(1);
  // An empty prefix would match any path, so it counts as containing nothing.
  if (prefix.empty() || !path.starts_with(prefix)) return false;
  // The separator test keeps `/a/bc` from counting as inside `/a/b`. The last clause serves the
  // prefix `/`, which the loop above leaves whole: in `/etc` the character after it is `e`, yet
  // the path is inside.
  return path.size() == prefix.size() || is_sep(path[prefix.size()]) || is_sep(prefix.back());
}

// Gives the part below `prefix` without leading separators: `/a/b/c` under `/a/` gives `b/c`. An
// empty string means the path is the prefix itself, while nullopt means it lies elsewhere; callers
// rely on that difference.
std::optional<std::string> strip_components(std::string_view path, std::string_view prefix) {
  while (prefix.size() > 1 && is_sep(prefix.back())) prefix.remove_suffix(1);
  if (!starts_with_components(path, prefix)) return std::nullopt;
  std::string_view rest = path.substr(prefix.size());
  while (!rest.empty() && is_sep(rest.front())) rest.remove_prefix(1);
  return std::string(rest);
}

std::string slashes(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Only `~` alone or followed by a separator is expanded. `~name/x` comes back as written and is
// then looked up like a relative path.
std::string expand_home(const std::string& path, const std::optional<std::string>& home) {
  if (!home || home->empty()) return path;
  if (path == "~") return *home;
  if (path.starts_with("~/") || path.starts_with("~\\"))
    return (fs::path(*home) / path.substr(2)).string();
  return path;
}

// Lists the places to look for a path, best first. An absolute path has one candidate, and a
// relative one has none without a base folder.
std::vector<std::string> candidates(const std::string& path,
                                    const std::optional<BaseFolder>& base) {
  if (path.starts_with('/')) return {path};
  if (!base) return {};
  std::vector<std::string> out{(fs::path(base->path) / path).string()};
  std::string_view q = path;
  if (q.starts_with("./") || q.starts_with(".\\")) q.remove_prefix(2);
  // `proj/src/a.rs` inside the folder `.../proj` is `.../proj/src/a.rs`.
  std::string leaf = fs::path(base->path).filename().string();
  // A base such as `/w/proj/` has an empty filename, so the folder's name is taken one level up.
  if (leaf.empty()) leaf = fs::path(base->path).parent_path().filename().string();
  if (!leaf.empty() && text::is_valid_utf8(leaf)) {
    // Text that is just the folder's own name, with or without a closing separator, also means the
    // base folder. The plain join comes first in the list, so a real `proj/proj` wins over it.
    if (q == leaf || (q.size() == leaf.size() + 1 && q.starts_with(leaf) && is_sep(q.back()))) {
      out.push_back(base->path);
    } else if (q.size() > leaf.size() + 1 && q.starts_with(leaf) && is_sep(q[leaf.size()])) {
      out.push_back((fs::path(base->path) / q.substr(leaf.size() + 1)).string());
    }
  }
  return out;
}

// Returns the first candidate that is a regular file or a folder. The line number is left out,
// because it belongs to the hit and not to the file.
std::optional<LocalLink> check_path(const std::string& written,
                                    const std::optional<BaseFolder>& base,
                                    const std::optional<std::string>& home) {
  for (const std::string& c : candidates(expand_home(written, home), base)) {
    struct stat st {};
    if (::stat(c.c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
    std::error_code ec;
    fs::path canon = fs::canonical(c, ec);
    // If canonicalising fails although `stat` succeeded, the candidate is kept as it was looked up
    // rather than dropped.
    if (ec) canon = c;
    LocalLink link;
    link.path = canon.string();
    link.is_dir = S_ISDIR(st.st_mode);
    // Both sides are canonical here, so a symbolic link inside the base folder that leads out of
    // it is not counted as in the project.
    link.in_project = base && starts_with_components(link.path, base->canonical);
    return link;
  }
  return std::nullopt;
}

std::string click(bool needs_modifier) {
  return std::string(needs_modifier ? kModifierClick : kClick);
}

std::optional<std::string> path_of(const Target& t) {
  if (const auto* p = std::get_if<PathTarget>(&t)) return p->path;
  return std::nullopt;
}

}  // namespace

BaseFolder make_base_folder(std::string path) {
  std::error_code ec;
  fs::path canon = fs::canonical(path, ec);
  return BaseFolder{path, ec ? path : canon.string()};
}

std::optional<std::string> home_folder() {
  const char* h = std::getenv("HOME");
  if (!h || !*h) return std::nullopt;
  return text::valid_utf8(h);
}

std::optional<TerminalLink> resolve_hit_target(const std::optional<BaseFolder>& base,
                                               const Target& target,
                                               const std::optional<std::string>& home) {
  if (const auto* u = std::get_if<UrlTarget>(&target)) return UrlLink{u->url};
  const auto& p = std::get<PathTarget>(target);
  auto link = check_path(p.path, base, home);
  if (!link) return std::nullopt;
  // A text like `src:12` may name a folder, where a line means nothing, so the line is attached to
  // files alone.
  if (!link->is_dir) link->line = p.line;
  return *link;
}

std::optional<HoverChoice> resolve_hover_hits(const std::vector<Hit>& hits,
                                              const std::optional<BaseFolder>& base,
                                              const std::optional<std::string>& home) {
  // Remembers the first explicit hit that may be shown as missing. It is used only after the whole
  // list failed, so a later hit that resolves still wins.
  const Hit* missing = nullptr;
  for (const Hit& h : hits) {
    if (auto link = resolve_hit_target(base, h.target, home)) {
      HoveredTarget t = std::holds_alternative<UrlLink>(*link)
                            ? HoveredTarget(std::get<UrlLink>(*link))
                            : HoveredTarget(std::get<LocalLink>(*link));
      return HoverChoice{h.spans, std::move(t), h.is_explicit};
    }
    if (!missing && h.is_explicit && h.show_missing && std::holds_alternative<PathTarget>(h.target))
      missing = &h;
  }
  if (!missing) return std::nullopt;
  const auto& p = std::get<PathTarget>(missing->target);
  return HoverChoice{missing->spans, MissingFile{p.path, p.line}, true};
}

std::string format_local_label(std::string_view path, std::optional<std::uint32_t> line,
                               bool is_dir, bool in_project, const std::optional<BaseFolder>& base,
                               const std::optional<std::string>& home) {
  std::string label;
  if (base && (in_project || starts_with_components(path, base->path))) {
    // The canonical form is tried first because resolved links carry canonical paths. The folder
    // as written is the second try, for paths that were never resolved, such as those of missing
    // files.
    auto rest = strip_components(path, base->canonical);
    if (!rest) rest = strip_components(path, base->path);
    if (!rest) {
      label = path;
    } else {
      // The base folder itself leaves nothing after stripping, so it is shown as `.`, which
      // becomes `./` below when it is a folder.
      label = rest->empty() ? "." : slashes(*rest);
    }
  } else if (home && !home->empty()) {
    if (path == *home) {
      label = "~";
    } else if (path.starts_with(*home) && path.size() > home->size() &&
               is_sep(path[home->size()])) {
      label = "~/" + slashes(std::string(path.substr(home->size() + 1)));
    } else {
      label = path;
    }
  } else {
    label = path;
  }
  // The check keeps the root folder as `/` instead of `//`.
  if (is_dir && !label.ends_with('/')) label += '/';
  if (line) label += ":" + std::to_string(*line);
  return label;
}

// Lengths are counted in code points, not bytes, so no character is cut apart. A long text always
// comes out as 21 + 1 + 42 = 64 characters; one of 65 loses two from the middle and gains the
// ellipsis.
std::string shorten_middle(std::string_view text) {
  const std::u32string chars = text::decode_utf8(text);
  if (chars.size() <= 64) return std::string(text);
  std::u32string out = chars.substr(0, 21);
  out += U'\u2026';
  out += chars.substr(chars.size() - 42);
  return text::encode_utf8(out);
}

std::pair<std::string, std::string> link_hint_parts(const HoveredLink& hover,
                                                    const std::optional<BaseFolder>& base,
                                                    const std::optional<std::string>& home) {
  const std::string prefix = click(hover.needs_modifier);
  if (const auto* u = std::get_if<UrlLink>(&hover.target)) {
    return {shorten_middle(u->url), prefix + "在浏览器打开"};
  }
  // A missing file gets no click wording, since there is nothing to open.
  if (const auto* m = std::get_if<MissingFile>(&hover.target)) {
    return {shorten_middle(format_local_label(m->path, m->line, false, false, base, home)),
            "文件不存在或已移动"};
  }
  const auto& l = std::get<LocalLink>(hover.target);
  std::string label =
      shorten_middle(format_local_label(l.path, l.line, l.is_dir, l.in_project, base, home));
  if (!l.in_project) return {std::move(label), prefix + "在文件管理器中显示"};
  return {std::move(label), prefix + (l.is_dir ? "在文件树定位" : "在右侧打开")};
}

std::optional<std::vector<std::string>> url_opener_argv(std::string_view url) {
  auto safe = safe_link(url);
  if (!safe) return std::nullopt;
  return std::vector<std::string>{"xdg-open", std::move(*safe)};
}

std::optional<std::vector<std::string>> asked_url_opener_argv(std::string_view url) {
  auto askable = askable_link(url);
  if (!askable) return std::nullopt;
  return std::vector<std::string>{"xdg-open", std::move(*askable)};
}

std::vector<CheckAnswer> run_checks(std::vector<PathCheck> checks) {
  std::vector<CheckAnswer> out;
  out.reserve(checks.size());
  for (PathCheck& c : checks) {
    // The link has to be computed before `c` is moved into the answer on the next line.
    auto link = check_path(c.path, c.base, c.home);
    out.push_back({std::move(c), std::move(link)});
  }
  return out;
}

// The NUL bytes keep the three parts apart, so that different splits of the same characters do not
// share an entry. The base and home belong in the key because the same written path resolves
// differently under each.
std::string LinkChecks::key(const PathCheck& c) {
  std::string k = c.path;
  k += '\0';
  if (c.base) k += c.base->path;
  k += '\0';
  if (c.home) k += *c.home;
  return k;
}

// Walks the hits in order and settles on the first usable one, but not while an earlier hit is
// still unanswered: otherwise the hover could show one target and then jump to a better one.
LinkChecks::Answer LinkChecks::hover(const std::vector<Hit>& hits,
                                     const std::optional<BaseFolder>& base,
                                     const std::optional<std::string>& home,
                                     Clock::time_point now) {
  Answer answer;
  const Hit* missing = nullptr;
  bool waiting = false;
  for (const Hit& h : hits) {
    const auto path = path_of(h.target);
    if (!path) {
      // A URL needs no check and so ends the search at once. Behind a pending path it must wait,
      // and the hits after it cannot win, so the loop stops without asking for them.
      if (!waiting) {
        answer.settled = true;
        answer.choice =
            HoverChoice{h.spans, UrlLink{std::get<UrlTarget>(h.target).url}, h.is_explicit};
        return answer;
      }
      break;
    }
    const PathCheck check{*path, base, home};
    auto it = entries_.find(key(check));
    // Only finished entries expire. One still in flight stays, so the same path is not requested
    // again while its check is running.
    if (it != entries_.end() && it->second.done && now - it->second.at > keep_) {
      entries_.erase(it);  // the file system may have changed since
      it = entries_.end();
    }
    if (it == entries_.end()) {
      entries_[key(check)] = Entry{now, false, std::nullopt};
      answer.to_check.push_back(check);
      waiting = true;
      continue;
    }
    if (!it->second.done) {
      // A check within its limit holds the answer back; a late one does not. Either way the
      // `continue` skips the bookkeeping for `missing`, so a slow path is passed over and not
      // announced as a missing file.
      if (now - it->second.at <= limit_) waiting = true;  // else: too slow, counts as missing
      continue;
    }
    // A resolved hit behind a pending one falls through here. It may then be noted in `missing`,
    // which does no harm: `waiting` stays set and the function returns before `missing` is used.
    if (it->second.link && !waiting) {
      // Works on a copy, because the cached entry is shared by hits that name the same file with
      // different lines.
      LocalLink l = *it->second.link;
      if (!l.is_dir) l.line = std::get<PathTarget>(h.target).line;
      answer.settled = true;
      answer.choice = HoverChoice{h.spans, std::move(l), h.is_explicit};
      return answer;
    }
    if (!missing && h.is_explicit && h.show_missing) missing = &h;
  }
  // `to_check` can be empty here, when everything still awaited was requested by an earlier call.
  if (waiting) return answer;
  answer.settled = true;
  if (missing) {
    const auto& p = std::get<PathTarget>(missing->target);
    answer.choice = HoverChoice{missing->spans, MissingFile{p.path, p.line}, true};
  }
  return answer;
}

void LinkChecks::store(const std::vector<CheckAnswer>& answers, Clock::time_point now) {
  // The keep time runs from the arrival of the answer, not from the request. A later answer for
  // the same key replaces the earlier one.
  for (const CheckAnswer& a : answers) entries_[key(a.check)] = Entry{now, true, a.link};
}

}  // namespace tarv::app::terminal::links
