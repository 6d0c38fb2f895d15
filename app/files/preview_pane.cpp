// The open documents of the panel: the tab strip, the header line with the
// document's location and controls, and the body: the editor, the Markdown
// preview, a picture, or a placeholder for files that are not previewed.

#include <fmt/format.h>

#include <utility>

#include "files/controls.hpp"
#include "files/file_kinds.hpp"
#include "files/files_view.hpp"
#include "files/picture_probe.hpp"
#include "keymap/key_map.hpp"
#include "keymap/overrides.hpp"
#include "markdown/links.hpp"
#include "markdown/parse.hpp"
#include "markdown/preview.hpp"
#include "shell/background.hpp"
#include "tarv/platform/open_with_system.hpp"
#include "widgets/buttons.hpp"
#include "widgets/hover_tip.hpp"

namespace tarv::app::files {

namespace {

// A path without a slash is returned whole. Only '/' separates, so a backslash stays part of the
// name.
std::string file_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The absolute path of a document: its key after the NUL.
std::string absolute_path(std::string_view key) {
  // A key made of a prefix, a NUL and "/p/a.md" gives "/p/a.md"; a key without a NUL is taken to
  // be the path itself.
  const auto nul = key.find('\0');
  return std::string(nul == std::string_view::npos ? key : key.substr(nul + 1));
}

// "src / app" for src/app/files.cpp, "项目根目录" for a file at the root.
std::string location_text(std::string_view label) {
  std::string text(label);
  // Both kinds of separator are made one first, so that the trimming and splitting below need to
  // know only '/'.
  std::ranges::replace(text, '\\', '/');
  while (text.starts_with('/')) text.erase(0, 1);
  while (text.ends_with('/')) text.pop_back();
  const auto slash = text.rfind('/');
  // Nothing left after trimming gives an empty text, while a bare name such as "a.cpp" lies at the
  // root.
  if (slash == std::string::npos) return text.empty() ? "" : "项目根目录";
  std::string dir = text.substr(0, slash), out;
  std::size_t start = 0;
  // For "src/app" the first round takes 0 to 3 and the second 4 to 7; start is then 8, past the
  // length of 7, and the loop ends. The min turns a missing slash into the end of the string, so
  // the last part is taken too.
  while (start <= dir.size()) {
    const auto end = std::min(dir.find('/', start), dir.size());
    if (!out.empty()) out += " / ";
    out += dir.substr(start, end - start);
    start = end + 1;
  }
  return out;
}

// What the header and the body need to know to agree on how a document is shown. Of image_preview,
// placeholder, markdown_preview and editor, the body draws the first that applies, and the header
// offers its controls by the same flags.
struct Facts {
  bool markdown = false, svg = false, toggles_source = false, preview_shown = false;
  bool markdown_preview = false, image_preview = false, placeholder = false, editor = false;
};

// at_line tells whether the key is in opened_at_line_, which makes a document with two forms show
// its source. An SVG held as text is a picture with at_line false and an editor with it true; a
// binary PNG is a picture either way.
Facts facts_of(const documents::SharedDocument& doc, bool at_line) {
  Facts f;
  const auto& d = doc.document;
  f.markdown = markdown::is_markdown(d.path);
  f.svg = media::extension(d.path) == "svg";
  // A Markdown file has both forms whatever its binary flag says, but an SVG needs its text for
  // the source form.
  f.toggles_source = f.markdown || (!d.binary && f.svg);
  f.preview_shown = f.toggles_source && !at_line;
  f.markdown_preview = f.preview_shown && f.markdown;
  f.image_preview =
      (!d.binary && f.svg && f.preview_shown) || (d.binary && media::is_raster(d.path));
  f.placeholder = d.binary && !media::is_raster(d.path);
  // The editor is what remains when no other form applies. If the document has no editor either,
  // all four flags are false and the body stays empty.
  f.editor = !f.image_preview && !f.placeholder && !f.markdown_preview && doc.editor.has_value();
  return f;
}

}  // namespace

// Draws one tab for each key of tabs_ that the store still knows, in the order of tabs_, followed
// by the buttons for the whole panel. Handlers capture the key by value and the view weakly, since
// they run after this frame's locals are gone.
ui::Element FilesView::render_tab_bar(ui::Window& w, Cx& cx) {
  (void)w;
  const auto& p = theme::palette(cx.app());
  const auto& store = store_.read();
  std::vector<std::string> shown;
  for (const auto& k : tabs_)
    if (store.find(k)) shown.push_back(k);
  const float panel = panel_bounds_[2];
  // A lone tab may grow with the panel: a width of 300 allows 226, 400 is capped at 256 and 150 is
  // raised to 112. A width of 1 or less gives no usable measure, so 230 stands in. Several tabs
  // share a fixed limit.
  const float max_w = shown.size() == 1
                          ? (panel <= 1 ? 230.0f : std::clamp(panel - 74.0f, 112.0f, 256.0f))
                          : (full_width_ ? 188.0f : 156.0f);
  auto self = cx.weak_entity();
  auto strip = ui::div()
                   .id("file-tabs")
                   .role(ui::Role::TabList)
                   .flex_row()
                   .h_full()
                   .items_center()
                   .overflow_x_scroll()
                   .track_scroll(tab_scroll_)
                   .p_y(ui::px(4))
                   .pl(ui::px(6))
                   .pr(ui::px(shown.size() == 1 ? 6.0f : 20.0f))
                   .gap(ui::px(3));
  const auto active = std::ranges::find(shown, active_path_.value_or(""));
  // Without an active document among the tabs this equals shown.size(), an index no tab has, so
  // none is drawn as active.
  const std::size_t active_index = static_cast<std::size_t>(active - shown.begin());
  // A document just chosen or opened is brought into the strip's view.
  if (std::exchange(scroll_tabs_, false) && active != shown.end())
    tab_scroll_.scroll_to_item(active_index);
  const auto focus_border = [p](ui::Style& s) {
    s.border_widths = {1, 1, 1, 1};
    s.border_color = ui::rgb(p.accent);
  };
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const std::string& key = shown[i];
    // The dereference relies on the filter above: shown holds just the keys that the store found.
    const auto& doc = *store.find(key);
    const bool is_active = i == active_index;
    const bool dirty = doc.document.dirty();
    const std::string name = file_name(doc.document.path);
    const std::string label =
        dirty ? fmt::format("{}（未保存）", doc.document.path) : doc.document.path;
    const auto visual = file_visual(name, false, false, false);
    // The group name carries the key, so hovering one tab changes the icon, name and close button
    // of that tab and not of its neighbours.
    const std::string group = "file-tab-" + key;
    auto tab = ui::div()
                   .id("tab-" + key)
                   .role(ui::Role::Tab)
                   .aria_label(label)
                   .tooltip(ui::tip(label, p))
                   .group(group)
                   .relative()
                   .flex_row()
                   .items_center()
                   .gap(ui::px(5))
                   .pl(ui::px(7))
                   .pr(ui::px(4))
                   .h(ui::px(24))
                   .min_w(ui::px(60))
                   .max_w(ui::px(max_w))
                   .rounded(6.5f)
                   .flex_shrink_0()
                   .cursor_pointer()
                   .focus_visible(focus_border);
    if (is_active)
      tab = std::move(tab)
                .bg(ui::rgb(p.tab_active_fill))
                .border(1)
                .border_color(ui::rgba(p.tab_active_border))
                .shadow(tab_active_shadow(theme::active_scheme(cx.app())));
    else
      tab = std::move(tab).hover([p](ui::Style& s) { s.background = ui::rgba(p.hover_fill); });
    // A divider stands only between two inactive tabs. With four tabs and tab 1 active, tab 0 is
    // the first, tab 1 is active and tab 2 follows the active one, so tab 3 alone gets a line on
    // its left.
    if (i > 0 && !is_active && i != active_index + 1)
      tab = std::move(tab).child(ui::div()
                                     .absolute()
                                     .top(ui::px(6.5f))
                                     .left(ui::px(-2))
                                     .w(ui::px(1))
                                     .h(ui::px(11))
                                     .rounded(1)
                                     .bg(ui::rgba(p.divider)));
    auto close = close_control(p, "close-" + key, fmt::format("关闭 {}", name))
                     .tooltip(ui::tip("关闭标签页", p))
                     .absolute()
                     .inset_0()
                     .focus_visible(focus_border)
                     .on_click([self, key](const ui::ClickEvent&, ui::Window& w) {
                       // Without this the click would go on to the tab around the button and
                       // select the document that is being closed.
                       w.stop_propagation();
                       self.update([&](FilesView& v, Cx& cx) { v.close_document(key, w, cx); });
                     })
                     .child(ui::sized_icon(icons::document(icons::Icon::Close), 9.5f));
    // A clean active tab shows its close button all the time. Other tabs show it on hover, and a
    // dirty one, even when active, shows its dot until then.
    if (!is_active || dirty)
      close = std::move(close).invisible().group_hover(
          group, [](ui::Style& s) { s.visibility = ui::Visibility::Visible; });
    // The dot and the close button share one slot of fixed size, so the name keeps its width when
    // they change places on hover.
    auto slot = ui::div()
                    .relative()
                    .size(ui::px(15))
                    .flex_shrink_0()
                    .flex_row()
                    .items_center()
                    .justify_center();
    if (dirty)
      slot = std::move(slot).child(
          ui::div()
              .id("dirty-" + key)
              .size(ui::px(5))
              .rounded(9999)
              .bg(ui::rgb(p.accent))
              .group_hover(group, [](ui::Style& s) { s.visibility = ui::Visibility::Hidden; }));
    slot = std::move(slot).child(std::move(close));
    // An inactive tab shows its kind colour and a primary name while hovered.
    const ui::Rgba kind = ui::rgb(tone_colour(visual.tone, p));
    tab = std::move(tab)
              .child(ui::sized_icon(icons::document(visual.icon), 12)
                         .id("tab-icon-" + key)
                         .flex_shrink_0()
                         .text_color(is_active ? kind : ui::rgb(p.text_muted))
                         .group_hover(group, [kind](ui::Style& s) { s.text.color = kind; }))
              .child(ui::div()
                         .id("tab-name-" + key)
                         .flex_1()
                         .min_w(ui::px(0))
                         .whitespace_nowrap()
                         .text_ellipsis()
                         .text_size(ui::px(11.5f))
                         .font_weight(is_active ? 500 : 400)
                         .text_color(ui::rgb(is_active ? p.text_primary : p.text_muted))
                         .group_hover(group,
                                      [p](ui::Style& s) { s.text.color = ui::rgb(p.text_primary); })
                         .child(ui::text(name)))
              .child(std::move(slot))
              .on_click([self, key](const ui::ClickEvent&, ui::Window&) {
                self.update([&](FilesView& v, Cx& cx) { v.select_document(key, cx); });
              })
              .on_mouse_down(
                  ui::MouseButton::Middle, [self, key](const ui::MouseDownEvent&, ui::Window& w) {
                    // A middle click closes the tab without selecting it first.
                    w.stop_propagation();
                    self.update([&](FilesView& v, Cx& cx) { v.close_document(key, w, cx); });
                  });
    strip = std::move(strip).child(std::move(tab));
  }
  // Turns a function of the view and its context into a click handler, for actions that do not
  // need the window.
  const auto on = [self](auto f) {
    return [self, f](const ui::ClickEvent&, ui::Window&) {
      self.update([&](FilesView& v, Cx& cx) { f(v, cx); });
    };
  };
  // The two buttons at the right emit events and change no field here: widening or closing the
  // panel is left to whoever listens. The fade over the strip is added only with more than one
  // tab.
  return ui::div()
      .h(ui::px(32))
      .flex_shrink_0()
      .flex_row()
      .items_center()
      .border_b(1)
      .border_color(ui::rgba(p.divider))
      .child(ui::div()
                 .flex_1()
                 .min_w(ui::px(0))
                 .h_full()
                 .relative()
                 .child(std::move(strip))
                 .when(shown.size() > 1,
                       [&p](ui::Element e) { return std::move(e).child(tab_strip_fade(p)); }))
      .child(
          ui::div()
              .flex_shrink_0()
              .h_full()
              .pl(ui::px(2))
              .pr(ui::px(8))
              .gap(ui::px(2))
              .flex_row()
              .items_center()
              .child(ui::div().w(ui::px(1)).h(ui::px(12)).m_x(ui::px(2)).bg(ui::rgba(p.divider)))
              .child(
                  compact_icon_button(
                      p,
                      icons::document(full_width_ ? icons::Icon::Minimize : icons::Icon::Maximize),
                      "files-expand-panel-tabs",
                      full_width_ ? "恢复分栏视图（Esc）" : "展开全宽阅读", full_width_)
                      .on_click(
                          on([](FilesView&, Cx& cx) { cx.emit(FilesEvent(ToggleFullWidth{})); })))
              .child(compact_icon_button(p, icons::document(icons::Icon::PanelRightClose),
                                         "files-close-panel-tabs",
                                         keymap::titled("收起项目文件面板（保留已打开标签）",
                                                        keymap::current(cx.app()), "toggle-files"),
                                         false)
                         .on_click(
                             on([](FilesView&, Cx& cx) { cx.emit(FilesEvent(ClosePanel{})); }))));
}

// Works from the store and the source toggle, not from markdown_, so the answer holds even before
// the document has been parsed. close_find uses it to choose where the focus goes.
bool FilesView::markdown_preview_shown() const {
  if (!active_path_) return false;
  const auto* doc = store_.read().find(*active_path_);
  return doc && facts_of(*doc, opened_at_line_.contains(*active_path_)).markdown_preview;
}

// Parses the active document's draft when its key or text changed since
// the last parse; the outline and open find follow the new blocks.
void FilesView::parse_active_markdown(const documents::SharedDocument& doc) {
  // Callers must have an active document, as the key is dereferenced without a test.
  const std::string& key = *active_path_;
  // Comparing the whole draft lets a frame without an edit keep the parsed blocks, and with them
  // the block indexes that the outline and the find hits hold.
  if (markdown_ && markdown_->key == key && markdown_->text == doc.document.draft) return;
  // The blocks are replaced and never edited in place, so a preview that was handed the old
  // pointer still has a complete document.
  markdown_ = ParsedMarkdown{
      key, doc.document.draft,
      std::make_shared<const markdown::Document>(markdown::parse(doc.document.draft))};
  // Outline entries and find hits are indexes into the blocks, so both are rebuilt with each
  // parse. The hits are synced without scrolling, since the text changed and the reader did not
  // ask to move.
  outline_ = outline_entries(*markdown_->blocks);
  if (find_open_) sync_search_hits(false);
}

// Needs an active document that the store still has: both lookups are dereferenced at once. Puts
// the header first, then the find bar, then the body with or without the outline.
ui::Element FilesView::render_preview(ui::Window& w, Cx& cx) {
  const auto& doc = *store_.read().find(*active_path_);
  const Facts f = facts_of(doc, opened_at_line_.contains(*active_path_));
  // The parse has to come before the header and the outline test, since both read outline_.size(),
  // which would otherwise describe the document shown before.
  if (f.markdown_preview) parse_active_markdown(doc);
  // A document with fewer than two headings gets no outline, yet outline_open_ keeps its value, so
  // the outline appears again with the next document that has enough.
  const bool outline_shown = f.markdown_preview && outline_.size() >= 2 && outline_open_;
  auto preview = ui::div()
                     .id("file-preview")
                     .flex_1()
                     .min_w(ui::px(0))
                     .h_full()
                     .flex_col()
                     .child(render_preview_header(doc, w, cx));
  if (f.markdown_preview && find_open_) preview = std::move(preview).child(render_find_bar(w, cx));
  auto body = ui::div().flex_1().min_h(ui::px(0)).relative();
  // At full width the outline is docked and the text gets the remaining width beside it.
  if (outline_shown && full_width_)
    return std::move(preview).child(
        std::move(body)
            .flex_row()
            .child(render_outline(outline_, true, cx))
            .child(ui::div().flex_1().min_w(ui::px(0)).h_full().child(render_body(doc, w, cx))));
  body = std::move(body).child(render_body(doc, w, cx));
  // Added after the body, so that the floating outline is painted over the text.
  if (outline_shown) body = std::move(body).child(render_outline(outline_, false, cx));
  return std::move(preview).child(std::move(body));
}

// The row is built by appending, so the order of the blocks below is the order on screen. Each
// control is added when the facts allow it; reload, opening elsewhere and the tree toggle are
// there for each document.
ui::Element FilesView::render_preview_header(const documents::SharedDocument& doc, ui::Window& w,
                                             Cx& cx) {
  (void)w;
  const auto& p = theme::palette(cx.app());
  const Facts f = facts_of(doc, opened_at_line_.contains(*active_path_));
  auto self = cx.weak_entity();
  // Like the wrapper in the tab bar, but it passes the window on too, which open_find, close_find
  // and reload_active take.
  const auto on = [self](auto fn) {
    return [self, fn](const ui::ClickEvent&, ui::Window& w) {
      self.update([&](FilesView& v, Cx& cx) { fn(v, w, cx); });
    };
  };
  const std::string location = location_text(doc.document.path);
  auto loc = ui::div()
                 .id("file-location")
                 .flex_1()
                 .min_w(ui::px(0))
                 .text_size(ui::px(11))
                 .text_color(ui::rgb(p.text_muted))
                 .whitespace_nowrap()
                 .text_ellipsis()
                 .child(ui::text(location));
  if (!doc.document.path.empty()) loc = std::move(loc).tooltip(ui::tip(doc.document.path, p));
  auto row = ui::div()
                 .id("file-header")
                 .h(ui::px(26))
                 .pl(ui::px(10))
                 .pr(ui::px(8))
                 .pb(ui::px(2))
                 .gap(ui::px(2))
                 .flex_shrink_0()
                 .flex_row()
                 .items_center()
                 .justify_between()
                 .border_b(1)
                 .border_color(ui::rgba(p.divider))
                 .child(std::move(loc));
  // The same test for two headings as in render_preview, so the toggle is not offered when there
  // would be no outline to open.
  if (f.markdown_preview && outline_.size() >= 2)
    row = std::move(row).child(
        control(p, "目录", "file-outline-toggle", outline_open_)
            .tooltip(
                ui::tip(outline_open_ ? "隐藏文档标题目录" : "展开文档标题目录，快速跳转章节", p))
            .on_click(on([](FilesView& v, ui::Window&, Cx& cx) {
              v.outline_open_ = !v.outline_open_;
              cx.notify();
            })));
  if (f.markdown_preview)
    row = std::move(row).child(
        compact_icon_button(p, icons::document(icons::Icon::Search), "md-search-toggle",
                            fmt::format("在文档中查找（{}）", keymap::label("cmd-f")), find_open_)
            .on_click(on([](FilesView& v, ui::Window& w, Cx& cx) {
              if (v.find_open_)
                v.close_find(w, cx);
              else
                v.open_find(w, cx);
            })));
  if (f.markdown_preview) {
    // The two reading-size steps form one group; a step at its limit is
    // drawn faint, and each names the size it starts from.
    const auto step = [&](std::string label, std::string id, std::string tip, float delta,
                          bool at_limit) {
      // A step at its limit is only drawn faint and can still be clicked; the handler then finds
      // no change and returns.
      auto e = control(p, std::move(label), std::move(id));
      if (at_limit) e = std::move(e).text_color(ui::rgb(p.text_faint));
      return std::move(e)
          .tooltip(ui::tip(std::move(tip), p))
          .on_click(on([delta](FilesView& v, ui::Window&, Cx& cx) {
            // From 19.0 a step up would give 20.5 and is cut to 20.0; the next step down gives
            // 18.5. Sizes therefore need not retrace the same values after a limit was met.
            const float next = std::clamp(v.reading_size_ + delta, 12.5f, 20.0f);
            // A difference this small means the clamp has kept the size, so no redraw is asked
            // for.
            if (std::abs(next - v.reading_size_) <= 0.01f) return;
            v.reading_size_ = next;
            cx.notify();
          }));
    };
    row = std::move(row).child(
        ui::div()
            .id("reading-font-size")
            .flex_row()
            .items_center()
            .gap(ui::px(2))
            .child(step("A-", "reading-font-smaller",
                        fmt::format("减小阅读字号（当前 {:.1f}pt）", reading_size_), -1.5f,
                        reading_size_ <= 12.55f))
            .child(step("A+", "reading-font-larger",
                        fmt::format("增大阅读字号（当前 {:.1f}pt）", reading_size_), 1.5f,
                        reading_size_ >= 19.95f)));
  }
  // The header is built before the body, which is where a new check starts. Right after a switch
  // picture_probe_ may thus still describe the previous picture, and comparing the keys keeps its
  // size from counting for this one. An SVG has no size and so gets no button.
  const bool size_known = f.image_preview && picture_probe_.state == PictureProbe::State::Done &&
                          picture_probe_.size && probed_key_ == active_path_;
  if (size_known)
    row = std::move(row).child(
        control(p, image_actual_size_ ? "适应窗口" : "原始大小", "file-image-mode")
            .on_click(on([](FilesView& v, ui::Window&, Cx& cx) {
              v.image_actual_size_ = !v.image_actual_size_;
              cx.notify();
            })));
  if (f.toggles_source)
    row = std::move(row).child(
        control(p, f.preview_shown ? "编辑" : "预览", "file-markdown-mode")
            .tooltip(ui::tip(f.preview_shown ? "切换编辑文档原文" : "切换回排版预览", p))
            .on_click(on([](FilesView& v, ui::Window&, Cx& cx) {
              if (!v.active_path_) return;
              // The set is the source toggle for each document. erase returns 0 when the key was
              // absent, and the insert then switches to the source; when it was present, erasing
              // it was the switch back to the preview.
              if (!v.opened_at_line_.erase(*v.active_path_))
                v.opened_at_line_.insert(*v.active_path_);
              cx.notify();
            })));
  if (f.editor)
    row = std::move(row).child(
        control(p, "自动换行", "file-word-wrap", word_wrap_)
            .tooltip(ui::tip(word_wrap_ ? "已开启自动换行（点击切换为横向滚动）"
                                        : "已关闭自动换行（点击开启自动换行）",
                             p))
            .on_click(on([](FilesView& v, ui::Window&, Cx& cx) {
              v.word_wrap_ = !v.word_wrap_;
              // Wrapping is one setting for the whole panel, so it is set on the editor of each
              // open tab and not just the active one. Tabs without an editor or without a document
              // in the store are passed over.
              for (const auto& k : v.tabs_)
                if (const auto* d = v.store_.read().find(k); d && d->editor)
                  d->editor->update([&](input::TextInput& t, input::TextInput::Cx& tcx) {
                    t.set_wrap(v.word_wrap_, tcx);
                  });
              cx.notify();
            })));
  if (!doc.document.read_only) {
    // A save in progress takes precedence over the dirty mark in the label below. A read-only
    // document gets no save button at all.
    const bool saving = store_.read().is_saving(*active_path_);
    row = std::move(row).child(
        control(p,
                saving                 ? "正在保存…"
                : doc.document.dirty() ? "保存 •"
                                       : "保存",
                "file-save")
            .on_click(on([](FilesView& v, ui::Window&, Cx& cx) { v.save_active(cx); })));
  }
  const bool tree_visible = tree_shown();
  return std::move(row)
      .child(control(p, "刷新", "file-reload")
                 .tooltip(ui::tip("从磁盘重新读取当前文件", p))
                 .on_click(on([](FilesView& v, ui::Window& w, Cx& cx) { v.reload_active(w, cx); })))
      .child(compact_icon_button(p, icons::document(icons::Icon::Open), "file-external",
                                 "用外部应用打开当前文件", false)
                 .on_click(on([](FilesView& v, ui::Window&, Cx& cx) { v.external(false, cx); })))
      .child(compact_icon_button(p, icons::document(icons::Icon::PanelRight), "file-tree-toggle",
                                 tree_visible ? "隐藏项目文件树" : "显示项目文件树", tree_visible)
                 .on_click(on([](FilesView& v, ui::Window&, Cx& cx) {
                   if (v.narrow()) {
                     // A narrow panel shows the tree as an overlay with a flag of its own, so
                     // toggling it leaves the choice made for a wide panel alone.
                     v.tree_overlay_ = !v.tree_overlay_;
                   } else {
                     v.tree_open_ = !v.tree_open_;
                     // The overlay flag is dropped with the wide toggle, so that an old overlay
                     // does not appear when the panel becomes narrow later.
                     v.tree_overlay_ = false;
                   }
                   cx.notify();
                 })));
}

// Follows the same facts as the header. A document that is neither picture, placeholder nor
// Markdown preview shows its editor, and an empty element if it has none.
ui::Element FilesView::render_body(const documents::SharedDocument& doc, ui::Window& w, Cx& cx) {
  const Facts f = facts_of(doc, opened_at_line_.contains(*active_path_));
  if (f.image_preview) return render_image(doc, cx);
  if (f.placeholder)
    return render_placeholder(doc, "这类文件暂不在 TARV-vezu 里预览，可以交给系统打开。", cx);
  if (f.markdown_preview) return render_markdown(doc, w, cx);
  if (!doc.editor) return ui::div();
  return ui::div().id("file-editor").size_full().child(ui::view(*doc.editor, w));
}

// Hands the parsed blocks, the document's own preview state, the find query and an estimate of the
// text width to the Markdown view, along with the handlers for links and redraws.
ui::Element FilesView::render_markdown(const documents::SharedDocument& doc, ui::Window& w,
                                       Cx& cx) {
  const std::string& key = *active_path_;
  // Returns at once when render_preview has already parsed this draft. What follows relies on
  // markdown_ belonging to this document.
  parse_active_markdown(doc);
  // The state is created at a document's first render and kept by key, so each document has its
  // own scroll position and selection.
  auto& state = preview_states_[key];
  // A heading asked for by a link from another document: scrolled to once
  // the preview holds its blocks (after its first render), then forgotten.
  if (pending_anchor_ && pending_anchor_->first == key) {
    const auto block = markdown::anchor_block(*markdown_->blocks, pending_anchor_->second);
    // No heading answers to the anchor, so it is forgotten; kept, it would be looked up again at
    // each render.
    if (!block) {
      pending_anchor_.reset();
    } else if (state.blocks->document.count() > *block) {
      markdown::scroll_to_block(state, *block);
      pending_anchor_.reset();
    } else {
      // Its blocks come with this frame: the scroll waits for the next.
      auto self = cx.weak_entity();
      // Nothing else may cause another render, so one is asked for. pending_anchor_ is still set
      // and is tried again then.
      w.on_next_frame(
          [self](ui::Window&) { self.update([](FilesView&, Cx& cx) { cx.notify(); }); });
    }
  }
  markdown::PreviewInput in;
  in.id = "md-preview-" + key;
  in.blocks = markdown_->blocks;
  in.state = state;
  in.font_size = reading_size_;
  // The query is passed only while the bar is open, so that no hits are marked once it is closed.
  if (find_open_) {
    in.query = find_query_;
    in.current_hit = find_active_;
  }
  // Code is set 1.5 below the reading size within limits: 12.5 gives 11.0, and 20.0 would give
  // 18.5 but stops at 16.5. The character widths are measured at this same size, so both have to
  // change together.
  const float code_size = std::clamp(reading_size_ - 1.5f, 11.0f, 16.5f);
  auto [narrow_advance, wide_advance] =
      markdown::measure_mono_advances(w.app().text_system(), code_size);
  in.mono_narrow = narrow_advance;
  in.mono_wide = wide_advance;
  // The width is worked out from the panel and not measured, so it must take off whatever stands
  // beside the text. The lower bounds keep it usable in a small panel, even if the real space is
  // less.
  float width = std::max(panel_bounds_[2], 360.0f);
  // Only the docked outline takes width away; the floating one lies over the text.
  if (full_width_ && outline_open_ && outline_.size() >= 2)
    width = std::max(width - outline_width, 320.0f);
  // With a panel of 900 and a tree of 240 this leaves 900 - 244 = 656; a panel of 500 would leave
  // 256 and gets 320. In a narrow panel nothing is taken off for the tree.
  if (!narrow() && tree_open_) width = std::max(width - (tree_width_ + 4), 320.0f);
  in.width = width;
  in.doc_path = absolute_path(key);
  in.project = workspace_.empty() ? root_ : workspace_;
  in.image_checks = image_checks_;
  in.focus = preview_focus_;
  auto self = cx.weak_entity();
  // The handle is weak, so a call that comes after the view is gone has no effect.
  in.notify = [self] { self.update([](FilesView&, Cx& cx) { cx.notify(); }); };
  in.link_handler = [self](const std::string& dest, ui::Window&) {
    self.update([&](FilesView& v, Cx& cx) {
      // The handler reads the document and its blocks when the link is clicked, not when it was
      // drawn, so both are tested again here.
      if (!v.markdown_ || !v.active_path_) return;
      const auto action = markdown::route_link(*v.markdown_->blocks, absolute_path(*v.active_path_),
                                               v.workspace_.empty() ? v.root_ : v.workspace_, dest);
      using K = markdown::LinkAction::Kind;
      if (action.kind == K::ScrollTo) {
        markdown::scroll_to_block(v.preview_states_[*v.active_path_], action.block);
      } else if (action.kind == K::OpenExternal) {
        // Only web and mail addresses get here, handed over as one argument.
        (void)platform::spawn_reaped({"xdg-open", action.target});
      } else if (action.kind == K::OpenLocal) {
        const std::string base = v.workspace_.empty() ? v.root_ : v.workspace_;
        std::string rel = action.target;
        // With base "/w" the target "/w/docs/a.md" becomes "docs/a.md". Including the slash in the
        // test keeps "/work/a.md" from matching "/w"; a target outside the base keeps its full
        // path.
        if (rel.starts_with(base + "/")) rel.erase(0, base.size() + 1);
        if (action.anchor)
          v.open_path_at_anchor(rel, *action.anchor, cx);
        else
          v.open_path(rel, cx);
      }
      cx.notify();
    });
  };
  return ui::div()
      .size_full()
      .on_mouse_down(ui::MouseButton::Right,
                     [self](const ui::MouseDownEvent& e, ui::Window& w) {
                       self.update([&](FilesView& v, Cx& cx) { v.selection_menu(e, w, cx); });
                     })
      .child(markdown::view(in, w));
}

// A right click on selected text offers it to the window's hand-off menu,
// with the document's path and the source lines it came from.
void FilesView::selection_menu(const ui::MouseDownEvent& e, ui::Window& w, Cx& cx) {
  if (!active_path_) return;
  const auto it = preview_states_.find(*active_path_);
  const auto path = active_relative_path();
  // The menu names the document by its relative path, so without one there is nothing to offer.
  if (it == preview_states_.end() || !path) return;
  auto selected = it->second.selection->selected();
  if (!selected) return;
  // Called only once there is a selection to offer, so a right click without one still reaches
  // other handlers.
  w.stop_propagation();
  cx.emit(FilesEvent(SelectionMenu{*path, std::move(selected->text), selected->first_line,
                                   selected->last_line, e.position.x, e.position.y}));
}

// Forgets the previous result and checks the file on a background thread. The task reports back
// only through the view's fields, which render_image reads at the next render.
void FilesView::start_probe(const std::string& key, Cx& cx) {
  // Set before the task starts, because the task compares its own key with this one when it
  // finishes.
  probed_key_ = key;
  // Going back to pending drops the old bytes, so the picture checked before is not drawn under
  // the new key while the check runs.
  picture_probe_ = {PictureProbe::State::Pending, std::nullopt, {}, nullptr};
  image_actual_size_ = false;
  auto rx = runtime::background(cx.executor(),
                                [path = absolute_path(key)] { return probe_picture(path); });
  // The check could not be started. The error becomes the failure text, and no notify is needed
  // since render_image reads the state right after this call.
  if (!rx) {
    picture_probe_ = {PictureProbe::State::Failed, std::nullopt, rx.error(), nullptr};
    return;
  }
  // The receiver and the key are moved or copied in, because the coroutine goes on after this
  // function has returned.
  picture_task_ = cx.spawn([rx = std::move(*rx),
                            key](ui::WeakEntity<FilesView> self) mutable -> ui::Task<> {
    auto outcome = co_await rx.recv();
    self.update([&](FilesView& v, Cx& cx) {
      // The user may have gone to another picture in the meantime, and its result must not be
      // overwritten by this one.
      if (v.probed_key_ != key) return;
      // An empty outcome means that the check ended without sending a result, which is different
      // from a picture that was refused.
      if (!outcome)
        v.picture_probe_ = {PictureProbe::State::Failed, std::nullopt,
                            "无法读取这张图片：检查任务已结束", nullptr};
      else if (outcome->ok)
        v.picture_probe_ = {PictureProbe::State::Done, outcome->size, {}, outcome->bytes};
      else
        v.picture_probe_ = {PictureProbe::State::Failed, std::nullopt, outcome->failure, nullptr};
      cx.notify();
    });
  });
}

// Rendering itself starts the check when it is due, then draws by its state: a waiting text, a
// placeholder with the reason, or the picture at its own size or fitted.
ui::Element FilesView::render_image(const documents::SharedDocument& doc, Cx& cx) {
  const auto& p = theme::palette(cx.app());
  const std::string& key = *active_path_;
  // A change of document, of size or of version each calls for a new check, so a file reloaded
  // from disk does not keep its old picture.
  if (probed_key_ != key || probed_size_ != doc.document.size ||
      probed_version_ != doc.document.version) {
    // Recorded before the outcome is known, so the following frames do not start the check again,
    // neither while it is pending nor after it has failed.
    probed_size_ = doc.document.size;
    probed_version_ = doc.document.version;
    start_probe(key, cx);
  }
  if (picture_probe_.state == PictureProbe::State::Pending ||
      picture_probe_.state == PictureProbe::State::NotStarted)
    return ui::div().size_full().flex_row().items_center().justify_center().child(
        ui::caption(p, "正在读取图片…"));
  if (picture_probe_.state == PictureProbe::State::Failed)
    return render_placeholder(doc, picture_probe_.failure, cx);
  const auto fallback = [p] { return ui::caption(p, "这张图片无法显示。"); };
  // Keyed by the version it was checked at: the decoded picture of an
  // older version of the file is never shown for this one.
  auto picture =
      ui::img_bytes(picture_probe_.bytes,
                    fmt::format("file:{}#{}:{}", key, probed_version_, probed_size_), fallback);
  auto self = cx.weak_entity();
  // An SVG passes the check without a size. It is then shown fitted, with no pointer cursor, and a
  // click does nothing.
  const bool known = picture_probe_.size.has_value();
  auto toggle = [self, known](const ui::ClickEvent&, ui::Window&) {
    if (!known) return;
    self.update([](FilesView& v, Cx& cx) {
      v.image_actual_size_ = !v.image_actual_size_;
      cx.notify();
    });
  };
  // The content is the picture plus 16 px of padding on each side, so 800 × 600 takes 832 × 632. A
  // smaller pane scrolls over it instead of shrinking it.
  if (known && image_actual_size_) {
    const auto [iw, ih] = *picture_probe_.size;
    return ui::div()
        .id("file-image-actual")
        .size_full()
        .overflow_scroll()
        .cursor_pointer()
        .on_click(toggle)
        .child(ui::div()
                   .p(ui::px(16))
                   .min_w(ui::px(static_cast<float>(iw) + 32))
                   .min_h(ui::px(static_cast<float>(ih) + 32))
                   .child(std::move(picture)
                              .w(ui::px(static_cast<float>(iw)))
                              .h(ui::px(static_cast<float>(ih)))));
  }
  auto box = ui::div()
                 .id("file-image")
                 .size_full()
                 .p(ui::px(16))
                 .flex_row()
                 .items_center()
                 .justify_center()
                 .on_click(toggle);
  if (known) box = std::move(box).cursor_pointer();
  // The limits are those of the box, and the picture's own pixels are set as its size when known.
  // A small picture is thus not enlarged, and a large one is held within the box.
  auto fitted = std::move(picture).max_w(ui::full()).max_h(ui::full());
  if (known)
    fitted = std::move(fitted)
                 .w(ui::px(static_cast<float>(picture_probe_.size->first)))
                 .h(ui::px(static_cast<float>(picture_probe_.size->second)));
  return std::move(box).child(std::move(fitted));
}

// Serves both files that are not previewed and pictures whose check failed; the description is
// what tells the two apart.
ui::Element FilesView::render_placeholder(const documents::SharedDocument& doc,
                                          std::string description, Cx& cx) {
  const auto& p = theme::palette(cx.app());
  auto self = cx.weak_entity();
  // Copied for the reveal button, which therefore shows the file this placeholder was drawn for,
  // even if another tab is active by then.
  const std::string path = absolute_path(*active_path_);
  return ui::div()
      .id("file-placeholder")
      .size_full()
      .flex_col()
      .items_center()
      .justify_center()
      .p(ui::px(24))
      .gap(ui::px(8))
      .child(
          ui::sized_icon(icons::document(icons::Icon::File), 28).text_color(ui::rgb(p.text_muted)))
      .child(ui::div()
                 .text_size(ui::px(14))
                 .font_weight(600)
                 .text_color(ui::rgb(p.text_primary))
                 .max_w(ui::full())
                 .child(ui::text(file_name(doc.document.path))))
      .child(ui::div()
                 .text_size(ui::px(12))
                 .text_color(ui::rgb(p.text_secondary))
                 .child(ui::text(fmt::format("{} · {}", kind_label(doc.document.path),
                                             media::size_label(doc.document.size)))))
      .child(ui::div()
                 .id("file-placeholder-text")
                 .text_size(ui::px(12))
                 .text_color(ui::rgb(p.text_muted))
                 .max_w(ui::px(320))
                 .child(ui::text(std::move(description))))
      .child(ui::div()
                 .flex_row()
                 .justify_center()
                 .gap(ui::px(8))
                 .pt(ui::px(8))
                 .child(ui::secondary_button(p, icons::document(icons::Icon::Open),
                                             "用默认程序打开", "file-open-default")
                            .on_click([self](const ui::ClickEvent&, ui::Window&) {
                              self.update([](FilesView& v, Cx& cx) { v.external(true, cx); });
                            }))
                 .child(ui::secondary_button(p, icons::document(icons::Icon::Reveal),
                                             "在文件管理器中显示", "file-reveal")
                            .on_click([self, path](const ui::ClickEvent&, ui::Window&) {
                              self.update([&](FilesView&, Cx& cx) {
                                // Showing the file in the file manager is left to whoever listens
                                // for the event.
                                cx.emit(FilesEvent(RevealFile{path}));
                              });
                            })));
}

}  // namespace tarv::app::files
