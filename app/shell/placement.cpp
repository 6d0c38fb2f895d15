/*
 * Stores the window's place as JSON and turns it back into bounds that suit the displays present
 * at the next start. On the way out, note yields a Place only when something changed, and write
 * saves it. On the way in, read_file yields a Place, initial fits it to a display, and apply
 * copies the result into the window options. The display is matched by name, as its numeric id is
 * only looked up again at opening.
 */
#include "shell/placement.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tarv/platform/private_files.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::placement {
namespace {

constexpr float default_width = 1200, default_height = 800;
constexpr float min_width = 480, min_height = 320;

// The first display stands in when none is marked primary; null means the list is empty.
const ui::Display* primary_of(std::span<const ui::Display> displays) {
  for (const auto& d : displays)
    if (d.primary) return &d;
  return displays.empty() ? nullptr : &displays.front();
}

// 1200 by 800 on a 1920 by 1080 display at the origin gives x 360 and y 140. A window larger than
// the display starts outside it, which kept_on corrects for restored windows.
ui::Bounds centred(const ui::Display* on, float width, float height) {
  if (!on) return {0, 0, width, height};
  return {on->bounds.x + (on->bounds.width - width) / 2,
          on->bounds.y + (on->bounds.height - height) / 2, width, height};
}

// std::max(NaN, minimum) would return the NaN, because every comparison with it is false.
float at_least(float value, float minimum) {
  return std::isnan(value) ? minimum : std::max(value, minimum);
}

// A restored window stays on the display it opens on: no larger than the
// display (its work area, as the caller gives it) and moved inside it, so
// no edge and no title bar is out of reach.
ui::Bounds kept_on(ui::Bounds b, const ui::Display* on) {
  if (!on) return b;
  const ui::Bounds& area = on->bounds;
  // The size has to shrink before the position is clamped: otherwise the upper limit could fall
  // below the lower one, which std::clamp does not allow. On a 1920 wide area at 0, a 1500 wide
  // window at x 1000 moves to x 420.
  b.width = std::min(b.width, area.width);
  b.height = std::min(b.height, area.height);
  b.x = std::clamp(b.x, area.x, area.x + area.width - b.width);
  b.y = std::clamp(b.y, area.y, area.y + area.height - b.height);
  return b;
}

Mode mode_of(ui::WindowMode m) {
  switch (m) {
    case ui::WindowMode::Maximized: return Mode::Maximized;
    case ui::WindowMode::Fullscreen: return Mode::Fullscreen;
    case ui::WindowMode::Windowed: break;
  }
  return Mode::Windowed;
}

}  // namespace

// These strings are what the file holds, so renaming one changes the stored format.
const json::EnumDescriptor& json_enum(json::Tag<Mode>) {
  static const auto d = json::Enum<Mode>("WindowState")
                            .value(Mode::Windowed, "windowed")
                            .value(Mode::Maximized, "maximized")
                            .value(Mode::Fullscreen, "fullscreen")
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<Place>) {
  static const auto d = json::Record<Place>("WindowPlace")
                            .field("state", &Place::state)
                            .field("bounds", &Place::bounds)
                            .field("display", &Place::display)
                            .build();
  return d;
}

std::optional<Place> read_place(std::string_view bytes) {
  auto place = json::from_bytes<Place>(bytes);
  if (!place) return std::nullopt;
  // One number that is not finite rejects the whole place, since the arithmetic in centred and
  // kept_on has no sensible result for it.
  if (!std::ranges::all_of(place->bounds, [](float v) { return std::isfinite(v); }))
    return std::nullopt;
  return *place;
}

Loaded read_file(const std::filesystem::path& data_dir) {
  auto loaded = settings_file::read(data_dir, window_file, window_file_max_bytes);
  // No bytes means there is nothing to parse; a file the reader itself moved aside is still passed
  // on to be reported.
  if (!loaded.bytes) return {std::nullopt, std::move(loaded.set_aside)};
  auto place = read_place(*loaded.bytes);
  if (!place)
    return {std::nullopt, settings_file::damaged(data_dir, window_file, "invalid window place")};
  return {place, std::nullopt};
}

std::optional<Place> load(const std::filesystem::path& data_dir) {
  return read_file(data_dir).place;
}

std::string write_place(const Place& place) {
  return json::write(json::to_value(place), json::Style::Pretty);
}

void write(const std::filesystem::path& data_dir, const Place& place) {
  if (auto r = platform::write_private_file_atomic(data_dir / window_file, write_place(place)); !r)
    std::fprintf(stderr, "tarv: cannot save window place: %s\n", r.error().chain().c_str());
}

std::optional<std::string> display_id(const ui::Display& display) {
  if (display.name.empty()) return std::nullopt;
  return display.name;
}

std::optional<Place> note(Mode mode, ui::Bounds windowed, const std::optional<ui::Display>& on,
                          const std::optional<Place>& previous) {
  // Written as a negated comparison so that a NaN width also counts as no size; `<= 0` would let
  // it through.
  if (!(windowed.width > 0)) return std::nullopt;
  Place now;
  now.state = mode;
  now.bounds = {windowed.x, windowed.y, windowed.width, windowed.height};
  if (on) now.display = display_id(*on);
  // A maximized or full-screen window keeps the windowed rectangle it had,
  // so leaving that state comes back to a sensible size.
  if (previous && mode != Mode::Windowed) now.bounds = previous->bounds;
  // Compared after the rectangle was replaced, so a maximized window whose own bounds change
  // causes no new write, while a change of state or display does.
  if (previous && *previous == now) return std::nullopt;
  return now;
}

std::optional<Place> note(const ui::Window& window, const std::optional<Place>& previous) {
  return note(mode_of(window.mode()), window.bounds(), window.display(), previous);
}

std::vector<ui::Display> usable_displays(const ui::App& app) {
  std::vector<ui::Display> out = app.displays();
  for (auto& d : out) d.bounds = app.work_area(d);
  return out;
}

Opening initial(const std::optional<Place>& place, std::span<const ui::Display> displays) {
  Opening out;
  if (!place) {
    out.bounds = centred(primary_of(displays), default_width, default_height);
    return out;
  }
  out.mode = place->state;
  const float width = at_least(place->bounds[2], min_width);
  const float height = at_least(place->bounds[3], min_height);
  const ui::Display* found = nullptr;
  // Only a stored name is searched for, so a display without a name never matches, and of two with
  // the same name the first is taken.
  if (place->display)
    for (const auto& d : displays)
      if (display_id(d) == place->display) {
        found = &d;
        break;
      }
  if (!found) {
    const ui::Display* primary = primary_of(displays);
    // The stored position belonged to a display that is not there now, so only the size survives.
    // A 1000 by 700 window opens at 460, 190 on a 1920 by 1080 primary.
    out.bounds = kept_on(centred(primary, width, height), primary);
    return out;
  }
  out.display = found->id;
  const ui::Point origin{place->bounds[0], place->bounds[1]};
  // Only the top left corner decides. On a 1920 by 1080 display at the origin, an 800 by 600
  // window at 1800, 100 is pushed back to x 1120, while one at -10, 50 is centred at 560, 240.
  out.bounds =
      kept_on(found->bounds.contains(origin) ? ui::Bounds{origin.x, origin.y, width, height}
                                             : centred(found, width, height),
              found);
  return out;
}

void apply(const Opening& opening, ui::WindowOptions& options) {
  switch (opening.mode) {
    case Mode::Windowed: options.mode = ui::WindowMode::Windowed; break;
    case Mode::Maximized: options.mode = ui::WindowMode::Maximized; break;
    case Mode::Fullscreen: options.mode = ui::WindowMode::Fullscreen; break;
  }
  options.bounds = opening.bounds;
  options.display = opening.display;
}

}  // namespace tarv::placement
