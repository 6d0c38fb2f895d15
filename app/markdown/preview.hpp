#pragma once
// The Markdown preview: a centred, scrolling reading column drawn from the
// block model, with selection, find highlights, links and copy buttons.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "markdown/block.hpp"
#include "markdown/image_check.hpp"
#include "markdown/palette.hpp"
#include "markdown/pill.hpp"
#include "markdown/preview_state.hpp"
#include "tarv/ui/element.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::markdown {

using LinkHandler = std::function<void(const std::string& dest, ui::Window&)>;

struct PreviewInput {
  std::optional<std::size_t> current_hit;
  ui::ElementId id = "md-preview-root";
  std::shared_ptr<const Document> blocks;
  PreviewState state;
  LinkHandler link_handler;
  // Asks the owning view to render again (its entity's notify).
  std::function<void()> notify;
  std::string query;
  float mono_narrow = 8.4f, mono_wide = 16.8f;
  float font_size = 14;
  float width = 800;
  // Where the document lives, for images and relative links.
  std::string doc_path, project;
  std::shared_ptr<ImageChecks> image_checks = std::make_shared<ImageChecks>();
  // Keyboard focus of the preview (select all, copy, Escape).
  std::optional<ui::FocusHandle> focus;
};

// What one run registers for selection and hit testing.
struct RunRegistration {
  std::vector<Pill> pills;
  std::shared_ptr<const std::string> text;
  std::vector<ui::TextRun> runs;
  std::vector<Link> links;
  std::uint32_t line_start = 0, line_end = 0;
  float font_size = 14;
  float line_height = 24;
  int weight = 400;
  std::string family;
  bool multi_line = false;
  bool nowrap = false;
};

struct RenderEnv {
  std::optional<std::size_t> current_hit;
  std::string query;  // trimmed
  LinkHandler link_handler;
  std::function<void()> notify;
  PreviewState state;
  std::string doc_path, project;
  std::shared_ptr<ImageChecks> image_checks;
  Scheme scheme = Scheme::Light;
  ui::TextSystem* text_system = nullptr;
  double now_ms = 0;
  // The document, kept alive by the units of runs that were not drawn:
  // their texts point into it instead of being copied.
  std::shared_ptr<const Document> document;
  // The geometry of every run that was not drawn (never laid out).
  std::shared_ptr<RunGeometry> not_drawn = std::make_shared<RunGeometry>();

  std::size_t next_element = 0, next_code = 0, next_table = 0, next_details = 0;
  std::size_t hit_counter = 0;
  float mono_narrow = 8.4f, mono_wide = 16.8f, font_size = 14, width = 800, side_padding = 36;

  const Palette& pal() const { return palette(scheme); }
  std::string next_id(std::string_view prefix) {
    return "md-" + std::string(prefix) + "-" + std::to_string(++next_element);
  }
  std::vector<Pill> collect_search_pills(std::string_view text);
  // Numbers the matches of texts that this render does not draw (a closed
  // details body), so later pills keep the hit list's numbering.
  void skip_hits(const std::vector<Block>& blocks);
  ui::Element register_run(RunRegistration reg);
};

// Side padding and block gap of the reading column.
float side_padding_for(float width);
float block_gap_for(float font_size);

ui::Element view(const PreviewInput& input, ui::Window& w);

// A heading's font size and its spacing above and below.
struct HeadingMetrics {
  float size = 0, top = 0, bottom = 0;
};
HeadingMetrics heading_metrics(int level, float base, bool first, int prev_category, bool nested);

// Scrolls the preview so that top-level block i is at the top (a find hit
// or a heading anchor), from the row heights of the latest render.
void scroll_to_block(const PreviewState& state, std::size_t i);

// A block outside the viewport: registers the runs it would draw (without
// geometry) and numbers its find hits and ordinals, so selection, find and
// per-block state agree with a full render.
void skip_block(const Block& b, RenderEnv& env);
// A first guess at a row's height before it was ever laid out.
float estimate_block_height(const Block& b, float font_size, float width);

// Blocks, inline runs, code cards and tables (one file each).
ui::Element render_block(const Block& b, bool first, int prev_category, bool nested,
                         std::size_t depth, ui::Window& w, RenderEnv& env);
ui::Element render_inline(const Inline& t, RenderEnv& env, float size, int weight = 400,
                          float line_height = 1.74f);
ui::Rgba selection_fill(Scheme s);
ui::Element render_code_block(std::string_view lang, const std::string& code,
                              std::uint32_t first_line, std::uint32_t last_line, RenderEnv& env);
ui::Element render_table(const Table& t, bool nested, RenderEnv& env);
ui::Element horizontal_scroll_area(std::string id, const HScrollSlot& slot, RenderEnv& env,
                                   ui::Element content);
ui::Element copy_listener_button(std::string id, std::string text_to_copy, std::string key,
                                 RenderEnv& env, ui::Element content);

// Advances of the code font at a size: ("M", "中"), widened by 5 %.
std::pair<float, float> measure_mono_advances(ui::TextSystem& ts, float size);
// Estimated width of the widest code line from the two advances.
float estimate_code_width(std::string_view code, float narrow, float wide);

// The sideways delta a wheel event gives a scrolling area, and its new
// axis lock; nothing when the event should go on to the document.
struct WheelInput {
  float dx = 0, dy = 0;
  bool lines = false, shift = false;
  enum class Phase : std::uint8_t { None, Started, Moved, Ended } phase = Phase::None;
};
struct WheelDecision {
  float d = 0;
  AxisLock lock = AxisLock::Undecided;
  bool consume = false;
};
WheelDecision decide_wheel(const WheelInput& in, AxisLock old_lock);

// The scrollbar thumb of a sideways area: x offset in the track and length.
struct Thumb {
  float x = 0, length = 0, track = 0;
};
std::optional<Thumb> scroll_thumb(float max, float viewport, float width, float offset_x);

}  // namespace tarv::markdown
