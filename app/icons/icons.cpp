/*
 * Builds the SVG text of the built-in icons from one table, and filters and stores the marks that
 * come with the launchers. An Icon value is the index into that table, from which its name, path
 * and document all follow. A mark is trimmed and must pass acceptable_mark before Marks::set keeps
 * it; launcher_glyph and load then read it back by launcher id, and launcher_glyph falls back to
 * the terminal icon where load returns nothing. load and list use the same path scheme, so a path
 * that list gives can be passed to load while the marks stay unchanged.
 */
#include "icons/icons.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "tarv/text/white_space.hpp"
#include "tarv/ui/app.hpp"

namespace tarv::icons {
namespace {

// The limit is inclusive: a trimmed mark of exactly 16384 bytes still fits, one of 16385 does not.
constexpr std::size_t max_mark_bytes = 16384;

// body holds the shapes alone, and document() puts the svg element around them. Both views point
// at string literals, which live as long as the program, so nothing here owns memory.
struct Drawing {
  std::string_view name;
  std::string_view body;
};

// Line drawings in a 24-unit box, in the enumeration's order.
constexpr std::array<Drawing, icon_count> drawings = {{
    {"search", R"(<circle cx="11" cy="11" r="6"/><path d="M20 20l-4.5-4.5"/>)"},
    {"plus", R"(<path d="M12 5v14M5 12h14"/>)"},
    {"folder-plus", R"(<path d="M3 7h6l2 2h10v10H3z"/><path d="M12 12v5M9.5 14.5h5"/>)"},
    {"folder", R"(<path d="M3 6h6l2 2h10v11H3z"/>)"},
    {"folder-open", R"(<path d="M3 6h6l2 2h8v3"/><path d="M3 19l3-8h16l-3 8z"/>)"},
    {"activity", R"(<path d="M3 12h4l3-7 4 14 3-7h4"/>)"},
    {"settings",
     R"(<circle cx="12" cy="12" r="3"/><path d="M12 3v3M12 18v3M3 12h3M18 12h3M5.6 5.6l2.1 2.1M16.3 16.3l2.1 2.1M5.6 18.4l2.1-2.1M16.3 7.7l2.1-2.1"/>)"},
    {"archive", R"(<rect x="3" y="4" width="18" height="4"/><path d="M5 8v12h14V8M10 12h4"/>)"},
    {"chevron-down", R"(<path d="M6 9l6 6 6-6"/>)"},
    {"chevron-right", R"(<path d="M9 6l6 6-6 6"/>)"},
    {"chevron-left", R"(<path d="M15 6l-6 6 6 6"/>)"},
    {"pin", R"(<path d="M9 3h6l-1 6 3 3H7l3-3zM12 12v9"/>)"},
    {"fold", R"(<path d="M7 9l5-5 5 5M7 15l5 5 5-5"/>)"},
    {"more",
     R"(<circle cx="5" cy="12" r="1"/><circle cx="12" cy="12" r="1"/><circle cx="19" cy="12" r="1"/>)"},
    {"close", R"(<path d="M6 6l12 12M18 6L6 18"/>)"},
    {"stop", R"(<rect x="6" y="6" width="12" height="12" rx="1"/>)"},
    {"restore", R"(<path d="M4 12a8 8 0 1 0 2.3-5.7L4 8.5"/><path d="M4 4v4.5h4.5"/>)"},
    {"file", R"(<path d="M6 3h8l4 4v14H6z"/><path d="M14 3v4h4"/>)"},
    {"file-text", R"(<path d="M6 3h8l4 4v14H6z"/><path d="M9 12h6M9 16h6"/>)"},
    {"file-code", R"(<path d="M6 3h8l4 4v14H6z"/><path d="M10 12l-2 2 2 2M14 12l2 2-2 2"/>)"},
    {"file-config", R"(<path d="M6 3h8l4 4v14H6z"/><circle cx="12" cy="14" r="2"/>)"},
    {"files", R"(<path d="M8 3h7l4 4v11H8z"/><path d="M5 7v14h11"/>)"},
    {"panel-right", R"(<rect x="3" y="4" width="18" height="16" rx="2"/><path d="M15 4v16"/>)"},
    {"panel-right-close",
     R"(<rect x="3" y="4" width="18" height="16" rx="2"/><path d="M15 4v16M9 10l2 2-2 2"/>)"},
    {"terminal",
     R"(<rect x="3" y="4" width="18" height="16" rx="2"/><path d="M7 9l3 3-3 3M12 15h5"/>)"},
    {"pencil", R"(<path d="M4 20l1-4L16 5l3 3L8 19z"/>)"},
    {"paste", R"(<rect x="6" y="4" width="12" height="17" rx="1"/><path d="M9 4V2h6v2"/>)"},
    {"photo",
     R"(<rect x="3" y="5" width="18" height="14" rx="2"/><circle cx="9" cy="10" r="1.5"/><path d="M21 16l-5-5-8 8"/>)"},
    {"copy", R"(<rect x="8" y="8" width="12" height="12" rx="1"/><path d="M16 8V4H4v12h4"/>)"},
    {"check", R"(<path d="M5 12l5 5 9-10"/>)"},
    {"trash", R"(<path d="M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13"/>)"},
    {"arrow-up", R"(<path d="M12 19V5M6 11l6-6 6 6"/>)"},
    {"arrow-down", R"(<path d="M12 5v14M6 13l6 6 6-6"/>)"},
    {"changes", R"(<path d="M12 4v7M8.5 7.5h7M8.5 17h7"/>)"},
    {"branch",
     R"(<circle cx="6" cy="5" r="2"/><circle cx="6" cy="19" r="2"/><circle cx="18" cy="7" r="2"/><path d="M6 7v10M18 9c0 5-12 3-12 8"/>)"},
    {"sync",
     R"(<path d="M20 8A8 8 0 0 0 5 7M4 16a8 8 0 0 0 15 1"/><path d="M20 3v5h-5M4 21v-5h5"/>)"},
    {"connect",
     R"(<path d="M9 15l6-6M7 11l-2 2a3 3 0 0 0 4 4l2-2M17 13l2-2a3 3 0 0 0-4-4l-2 2"/>)"},
    {"phone", R"(<rect x="7" y="2" width="10" height="20" rx="2"/><path d="M11 18h2"/>)"},
    {"receipt", R"(<path d="M6 3h12v18l-3-2-3 2-3-2-3 2z"/><path d="M9 8h6M9 12h6"/>)"},
    {"eye",
     R"(<path d="M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/>)"},
    {"eye-off",
     R"(<path d="M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12z"/><path d="M4 4l16 16"/>)"},
    {"collapse-all", R"(<path d="M7 4l5 5 5-5M7 20l5-5 5 5"/>)"},
    {"book-open",
     R"(<path d="M3 5h6a3 3 0 0 1 3 3v12a3 3 0 0 0-3-3H3zM21 5h-6a3 3 0 0 0-3 3v12a3 3 0 0 1 3-3h6z"/>)"},
    {"zoom", R"(<path d="M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5"/>)"},
    {"sidebar", R"(<rect x="3" y="4" width="18" height="16" rx="2"/><path d="M9 4v16"/>)"},
    {"inbox", R"(<path d="M3 13l3-8h12l3 8v6H3z"/><path d="M3 13h5l1 2h6l1-2h5"/>)"},
    {"reveal", R"(<circle cx="12" cy="12" r="8"/><circle cx="12" cy="12" r="2"/>)"},
    {"bell", R"(<path d="M6 16V11a6 6 0 0 1 12 0v5l2 2H4z"/><path d="M10 21h4"/>)"},
    {"shield", R"(<path d="M12 3l8 3v6c0 5-4 8-8 9-4-1-8-4-8-9V6z"/>)"},
    {"type", R"(<path d="M5 6V4h14v2M12 4v16M9 20h6"/>)"},
    {"sessions",
     R"(<rect x="3" y="4" width="18" height="5" rx="1"/><rect x="3" y="11" width="18" height="5" rx="1"/><path d="M3 20h18"/>)"},
    {"command",
     R"(<path d="M9 6a3 3 0 1 0-3 3h12a3 3 0 1 0-3-3v12a3 3 0 1 0 3-3H6a3 3 0 1 0 3 3z"/>)"},
    {"split-right", R"(<rect x="3" y="4" width="18" height="16" rx="2"/><path d="M12 4v16"/>)"},
    {"split-down", R"(<rect x="3" y="4" width="18" height="16" rx="2"/><path d="M3 12h18"/>)"},
    {"maximize", R"(<path d="M14 4h6v6M10 20H4v-6M20 4l-7 7M4 20l7-7"/>)"},
    {"wall",
     R"(<rect x="3" y="4" width="8" height="7"/><rect x="13" y="4" width="8" height="7"/><rect x="3" y="13" width="8" height="7"/><rect x="13" y="13" width="8" height="7"/>)"},
    {"open", R"(<path d="M14 4h6v6M20 4l-9 9"/><path d="M18 14v6H4V6h6"/>)"},
    {"minimize", R"(<path d="M4 14h6v6M20 10h-6V4M10 14l-7 7M14 10l7-7"/>)"},
    {"window-minimize", R"(<path d="M5 12h14"/>)"},
    {"window-maximize", R"(<rect x="5" y="5" width="14" height="14"/>)"},
    {"window-restore", R"(<rect x="5" y="8" width="11" height="11"/><path d="M8 8V5h11v11h-3"/>)"},
    {"menu", R"(<path d="M4 7h16M4 12h16M4 17h16"/>)"},
}};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can give for the bytes of non-ASCII text in a mark.
std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The four characters XML counts as white space, compared directly so that the result does not
// depend on the locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// An attribute such as onload= or onclick = (letters after "on", then "=").
bool has_event_attribute(std::string_view t) {
  // Expects lower-cased text, since the letter scan accepts a to z only. Starting at 1 keeps t[i -
  // 1] in range, and adding 2 to i instead of subtracting it from size() keeps very short text
  // from wrapping the unsigned bound.
  for (std::size_t i = 1; i + 2 < t.size(); ++i) {
    if (!is_space(t[i - 1]) || t[i] != 'o' || t[i + 1] != 'n') continue;
    std::size_t j = i + 2;
    while (j < t.size() && t[j] >= 'a' && t[j] <= 'z') ++j;
    // A bare "on" with no letters after it is an ordinary word, not an attribute name.
    if (j == i + 2) continue;
    while (j < t.size() && is_space(t[j])) ++j;
    // For " onclick = " j passes "click", then the space, and stops at "=", which is a match. For
    // " only one" it passes "ly" and the space and stops at "o", so the search goes on.
    if (j < t.size() && t[j] == '=') return true;
  }
  return false;
}

}  // namespace

// Relies on the table having a row for each enumerator at the same index. A new icon needs its
// enumerator, its row and a higher icon_count together: a missing row still compiles and leaves an
// empty name and body at the end of the array.
std::string_view name(Icon icon) { return drawings[static_cast<std::size_t>(icon)].name; }

std::string path(Icon icon) { return "icons/" + std::string(name(icon)) + ".svg"; }

// The stroke settings sit on the outer element and are inherited by the shapes, which is why the
// table's bodies carry geometry only. The text is built anew on each call.
std::string document(Icon icon) {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" )"
         R"(fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" )"
         R"(stroke-linejoin="round">)" +
         std::string(drawings[static_cast<std::size_t>(icon)].body) + "</svg>";
}

ui::Element sized(Icon icon, float px) { return ui::svg(document(icon)).size(ui::px(px)); }

// Expects the caller to have trimmed the text, because the first and last characters must belong
// to the svg element; an XML prolog in front is enough to refuse it. The size test comes first, so
// the lower-cased copy below is made of at most 16 KiB.
bool acceptable_mark(std::string_view trimmed) {
  if (trimmed.size() > max_mark_bytes || !trimmed.starts_with("<svg") ||
      !trimmed.ends_with("</svg>"))
    return false;
  // Drawn from the service's bytes: nothing that runs or reaches outside.
  const auto text = lower(trimmed);
  // Plain substring search over the lower-cased copy, not a parse. It is broad on purpose of
  // matching: "href" also catches "xlink:href", and any of these strings inside ordinary text
  // refuses the mark too. A refused mark costs little, as the launcher then shows the terminal
  // icon.
  for (std::string_view refused :
       {"<script", "<foreignobject", "<iframe", "<!entity", "<!doctype", "href", "url(", "@import",
        "javascript:", "<image", "<use", "<style"})
    if (text.find(refused) != std::string::npos) return false;
  if (has_event_attribute(text)) return false;
  return true;
}

// Replaces the whole set instead of merging: the new map is filled first and moved in at the end,
// so a launcher that is gone, has no mark or has a refused one loses the mark it had before.
void Marks::set(const api::Launchers& launchers) {
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> fresh;
  for (const auto& l : launchers) {
    if (!l.mark) continue;
    auto trimmed = text::trim_white_space(*l.mark);
    if (!acceptable_mark(trimmed)) continue;
    // For a repeated id the last acceptable mark wins; a refused duplicate is skipped above and
    // leaves the earlier one in place. The map holds its own string, independent of the launcher
    // list.
    fresh.insert_or_assign(l.id, std::make_shared<const std::string>(trimmed));
  }
  marks_ = std::move(fresh);
}

// std::less<> lets find compare the string_view with the keys without building a string. The
// caller gets a copy, which stays valid after a later set().
std::optional<std::string> Marks::mark(std::string_view id) const {
  auto it = marks_.find(id);
  if (it == marks_.end()) return std::nullopt;
  return *it->second;
}

// The ids come out in ascending order because the map is sorted, and list() passes that order on.
std::vector<std::string> Marks::ids() const {
  std::vector<std::string> out;
  for (const auto& [id, _] : marks_) out.push_back(id);
  return out;
}

Marks& marks(ui::App& app) {
  // Creates the global on first use only. Without the test each call would put an empty set in
  // place of the marks already stored.
  if (!app.try_global<Marks>()) app.set_global(Marks{});
  return app.global<Marks>();
}

ui::Element launcher_glyph(ui::App& app, std::string_view launcher_id, float px) {
  return launcher_glyph(&marks(app), launcher_id, px);
}

ui::Element launcher_glyph(const Marks* marks, std::string_view launcher_id, float px) {
  // A null pointer and an id without a mark end the same way, in the terminal icon.
  if (marks)
    if (auto mark = marks->mark(launcher_id)) return ui::svg(*mark).size(ui::px(px));
  return sized(Icon::Terminal, px);
}

std::optional<std::string> load(const Marks& marks, std::string_view path) {
  // 10 is the 6 characters of "marks/" plus the 4 of ".svg", so size() - 10 cannot wrap and is the
  // length of the id: "marks/a.svg" has 11 characters and gives substr(6, 1), "a".
  if (path.size() >= 10 && path.starts_with("marks/") && path.ends_with(".svg"))
    return marks.mark(path.substr(6, path.size() - 10));
  // The qualified icons::path is needed because the parameter named path hides the function.
  for (int i = 0; i < icon_count; ++i)
    if (icons::path(static_cast<Icon>(i)) == path) return document(static_cast<Icon>(i));
  return std::nullopt;
}

std::vector<std::string> list(const Marks& marks, std::string_view prefix) {
  std::vector<std::string> all;
  for (int i = 0; i < icon_count; ++i) all.push_back(icons::path(static_cast<Icon>(i)));
  for (const auto& id : marks.ids()) all.push_back("marks/" + id + ".svg");
  // The prefix is compared as text, not by folder: "icons/file" keeps file, file-text, file-code,
  // file-config and files. What remains keeps its order, icons by enumeration and then marks by
  // id.
  std::erase_if(all, [&](const std::string& p) { return !p.starts_with(prefix); });
  return all;
}

}  // namespace tarv::icons
