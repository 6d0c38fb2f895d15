// The panel as a whole: the tab bar, the body with the preview beside (or
// under) the tree, the tree pane with its header, filter and list, the
// splitter that sets the tree's width, and the footer line.

#include <fmt/format.h>

#include "files/controls.hpp"
#include "files/file_kinds.hpp"
#include "files/files_view.hpp"
#include "icons/icons.hpp"
#include "keymap/key_map.hpp"
#include "keymap/overrides.hpp"
#include "tarv/text/white_space.hpp"
#include "widgets/buttons.hpp"
#include "widgets/hover_tip.hpp"
#include "widgets/splitters.hpp"

namespace tarv::app::files {

namespace {

// Counts what the tree leaves out at its top level only; hidden entries in deeper folders are not
// part of the number. With hidden files shown nothing is left out, so the answer is zero and the
// line under the tree disappears.
std::size_t hidden_in_root(const Listings& listings, bool show_hidden) {
  if (show_hidden) return 0;
  // The empty path is the root's key, the same one the row collection starts from. Until the root
  // is listed there is nothing to count.
  auto it = listings.find("");
  if (it == listings.end()) return 0;
  return static_cast<std::size_t>(std::ranges::count_if(
      it->second, [](const FileEntry& e) { return is_hidden_entry(e.name, e.is_dir); }));
}

}  // namespace

// Element 2 of the bounds is the panel's width. With a tree of 220 the panel is narrow below 544,
// and widening the tree raises that limit.
bool FilesView::narrow() const { return panel_bounds_[2] < tree_width_ + 324; }

// Without an active path the tree is always shown. Beside a preview, two separate flags answer:
// the overlay's when narrow, the side pane's when wide, so a panel that changes width does not
// carry one state over to the other.
bool FilesView::tree_shown() const {
  if (!active_path_) return true;
  return narrow() ? tree_overlay_ : tree_open_;
}

// Keys that reach the panel from whatever has focus inside it: the
// platform key with F finds in a Markdown preview; Escape closes, in
// turn, the find bar, the outline, the tree overlay and full-width
// reading, and passes on when none is open.
void FilesView::panel_key(const ui::KeyDownEvent& e, ui::Window& w, Cx& cx) {
  const auto& m = e.keystroke.modifiers;
  // The other modifiers must be up, so a chord such as platform+Shift+F is left for other
  // handlers.
  if (e.keystroke.key == "f" && m.platform && !m.shift && !m.alt && !m.control) {
    // Returning before the propagation is stopped lets the key travel on when there is no Markdown
    // preview to search.
    if (!markdown_preview_shown()) return;
    w.stop_propagation();
    return open_find(w, cx);
  }
  if (e.keystroke.key != "escape" || m.platform || m.control || m.alt) return;
  if (find_open_) {
    close_find(w, cx);
  } else if (outline_open_) {
    outline_open_ = false;
  } else if (tree_overlay_) {
    tree_overlay_ = false;
  } else if (full_width_) {
    // full_width_ is not touched here: the panel only asks, and the window answers the event.
    cx.emit(FilesEvent(ToggleFullWidth{}));
  } else {
    // Nothing was open, so this leaves before stop_propagation and Escape stays available to
    // whatever lies outside the panel.
    return;
  }
  w.stop_propagation();
  cx.notify();
}

// Builds the panel from the outside in: the listeners on its frame, then the tab bar, the body and
// the footer. It also changes state, as an inactive window loses its overlay and its drag here,
// before anything that reads those flags is built.
ui::Element FilesView::render(ui::Window& w, Cx& cx) {
  const auto& p = theme::palette(cx.app());
  if (!w.is_active()) {
    tree_overlay_ = false;
    // A drag ended this way keeps its current width on screen but sends no preference, since that
    // happens only on release or on a double click.
    dragging_ = false;
  }
  auto self = cx.weak_entity();
  // The listeners are on the window rather than the splitter, so the drag goes on when the pointer
  // leaves the thin handle. They are added only in a render that finds dragging_ set, which is why
  // the press that starts a drag must notify.
  if (dragging_) {
    w.on_window_mouse_move([self](const ui::MouseMoveEvent& e, ui::Window&) {
      self.update([&](FilesView& v, Cx& cx) {
        // The drag may have ended since the render that added this listener, so the flag is read
        // again.
        if (!v.dragging_) return;
        const float width = v.panel_bounds_[2];
        // The inner maximum keeps the upper limit from falling below 160, as std::clamp needs: a
        // panel 400 wide gives 76, raised to 160. From 484 up the limit also keeps narrow() false,
        // so the tree does not turn into an overlay mid-drag: at 700 it is 376, and 376 + 324 is
        // exactly 700.
        const float upper = std::min(std::max(width - 324.0f, 160.0f), 420.0f);
        // The tree sits at the right, so its width is the distance from the pointer to the panel's
        // right edge. With the panel at x 100 and 800 wide, a pointer at 650 gives 900 - 650 =
        // 250.
        v.tree_width_ = std::clamp(v.panel_bounds_[0] + width - e.position.x, 160.0f, upper);
        cx.notify();
      });
    });
    w.on_window_mouse_up([self](const ui::MouseUpEvent&, ui::Window&) {
      self.update([&](FilesView& v, Cx& cx) {
        if (!v.dragging_) return;
        v.dragging_ = false;
        // Moves change only the view's own width; the preference is sent once, on release, instead
        // of with every movement.
        json::Object patch;
        patch.set("files_tree_width", json::Value(static_cast<double>(v.tree_width_)));
        cx.emit(FilesEvent(PreferencesChanged{json::Value(std::move(patch))}));
        cx.notify();
      });
    });
  }

  // A tab counts only while the store still holds its document, so keys left without one do not
  // bring up an empty bar.
  const bool has_tabs = std::ranges::any_of(
      tabs_, [&](const std::string& k) { return store_.read().find(k) != nullptr; });
  auto panel =
      ui::div()
          .id("files-panel")
          .size_full()
          .flex_col()
          .relative()
          .text_color(ui::rgb(p.text_primary))
          .track_focus(focus_)
          .key_context("FilesPanel")
          .on_key_down([self](const ui::KeyDownEvent& e, ui::Window& w) {
            self.update([&](FilesView& v, Cx& cx) { v.panel_key(e, w, cx); });
          })
          // The edit menu's 查找… from whatever inside the panel holds the
          // keyboard (the preview, its filter field): as the panel's key.
          .on_action("tarv::Find",
                     [self](ui::Window& w) {
                       // The menu action follows the same rule as the key: without a Markdown
                       // preview it does nothing.
                       self.update([&](FilesView& v, Cx& cx) {
                         if (v.markdown_preview_shown()) v.open_find(w, cx);
                       });
                     })
          .on_layout([self](ui::Bounds b, ui::Window&) {
            self.update([&](FilesView& v, Cx& cx) {
              const std::array<float, 4> now{b.x, b.y, b.width, b.height};
              // Without this check every layout would ask for another render, and that render for
              // another layout, without end. Only a real move or resize goes further.
              if (now == v.panel_bounds_) return;
              v.panel_bounds_ = now;
              cx.notify();
            });
          })
          .on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent& e, ui::Window&) {
            self.update([&](FilesView& v, Cx& cx) {
              const auto& b = v.panel_bounds_;
              // The bounds and the pointer are compared in the same coordinates. For a panel at x
              // 0, 500 wide with a tree of 220, a press left of 280 puts the overlay away.
              if (v.tree_overlay_ && e.position.x < b[0] + b[2] - v.tree_width_) {
                v.tree_overlay_ = false;
                cx.notify();
              }
              // A press on the text beside a floating outline puts it away.
              if (!v.full_width_ && v.outline_open_ && e.position.y > b[1] + 60 &&
                  e.position.x > b[0] + outline_width) {
                // Presses in the panel's top 60 pixels or within the outline's own width do not
                // get here, and in full-width reading the outline stays open.
                v.outline_open_ = false;
                cx.notify();
              }
            });
          });
  if (has_tabs) panel = std::move(panel).child(render_tab_bar(w, cx));

  auto body = ui::div().id("files-body").flex_1().min_h(ui::px(0)).flex_row().relative();
  // An active path whose document has left the store counts as none, so the tree fills the body
  // rather than a preview being drawn without a document. The tree's header takes the panel
  // buttons only when there is no tab bar.
  if (!active_path_ || !store_.read().find(*active_path_)) {
    body = std::move(body).child(ui::div().size_full().child(render_tree_pane(!has_tabs, w, cx)));
  } else {
    body = std::move(body).child(render_preview(w, cx));
    if (tree_shown()) {
      if (narrow()) {
        // Absolute placement takes the overlay out of the row, so the preview underneath keeps the
        // full width.
        body = std::move(body).child(ui::div()
                                         .absolute()
                                         .top(ui::px(0))
                                         .right(ui::px(0))
                                         .bottom(ui::px(0))
                                         .w(ui::px(tree_width_))
                                         .bg(ui::rgb(p.panel_fill))
                                         .border_l(1)
                                         .border_color(ui::rgba(p.panel_border))
                                         .rounded_corners({0, 0, 12, 0})
                                         .shadow(ui::shadow_large())
                                         .occlude()
                                         .child(render_tree_pane(false, w, cx)));
      } else {
        // A double click arrives as two presses. The first starts an ordinary drag, which its
        // release ends and saves; the second has a click count of 2, so it cancels any drag,
        // returns to 220 and sends that width at once, without waiting for the release.
        auto listener = [self](const ui::MouseDownEvent& e, ui::Window&) {
          self.update([&](FilesView& v, Cx& cx) {
            if (e.click_count >= 2) {
              v.dragging_ = false;
              v.tree_width_ = 220;
              json::Object patch;
              patch.set("files_tree_width", json::Value(220.0));
              cx.emit(FilesEvent(PreferencesChanged{json::Value(std::move(patch))}));
            } else {
              v.dragging_ = true;
            }
            cx.notify();
          });
        };
        body = std::move(body)
                   .child(ui::splitter(p, "files-tree-handle", dragging_, listener))
                   .child(ui::div()
                              .w(ui::px(tree_width_))
                              .h_full()
                              .flex_shrink_0()
                              .border_l(1)
                              .border_color(ui::rgba(p.panel_border))
                              .child(render_tree_pane(false, w, cx)));
      }
    }
  }
  panel = std::move(panel).child(std::move(body));
  if (auto footer = render_footer(cx)) panel = std::move(panel).child(std::move(*footer));
  return panel;
}

ui::Element FilesView::render_tree_pane(bool with_panel_buttons, ui::Window& w, Cx& cx) {
  // A filter of white space alone counts as no filter and leaves the tree in place; the clear
  // button in the filter row goes by the same test.
  const bool filtering = !text::trim_white_space(filter_).empty();
  auto pane = ui::div()
                  .id("files-tree")
                  .size_full()
                  .flex_col()
                  .child(render_header(with_panel_buttons, w, cx))
                  .child(render_filter_row(w, cx));
  return std::move(pane).child(filtering ? render_filter_list(cx) : render_tree_list(w, cx));
}

ui::Element FilesView::render_header(bool with_panel_buttons, ui::Window& w, Cx& cx) {
  (void)w;
  const auto& p = theme::palette(cx.app());
  auto self = cx.weak_entity();
  // Wraps a function of the view and its context into a click handler, so the buttons below need
  // not repeat the update through the weak handle.
  const auto on = [self](auto f) {
    return [self, f](const ui::ClickEvent&, ui::Window&) {
      self.update([&](FilesView& v, Cx& cx) { f(v, cx); });
    };
  };
  auto header =
      ui::div()
          .h(ui::px(32))
          .pl(ui::px(10))
          .pr(ui::px(8))
          .gap(ui::px(2))
          .flex_row()
          .items_center()
          .flex_shrink_0()
          .border_b(1)
          .border_color(ui::rgba(p.divider))
          .child(ui::sized_icon(icons::document(icons::Icon::Folder), 13.5f)
                     .text_color(ui::rgb(p.text_secondary)))
          .child(ui::div()
                     .ml(ui::px(4))
                     .flex_1()
                     .min_w(ui::px(0))
                     .text_size(ui::px(12))
                     .font_weight(600)
                     .whitespace_nowrap()
                     .text_ellipsis()
                     .child(ui::text("项目文件")))
          .child(control(p, sort_by_time_ ? "最近修改" : "按名称", "files-sort")
                     .on_click(on([](FilesView& v, Cx& cx) {
                       // The order flips here at once and is also sent as a preference, using the
                       // new value: leaving name order sends "modified".
                       v.sort_by_time_ = !v.sort_by_time_;
                       json::Object patch;
                       patch.set("files_sort", json::Value(v.sort_by_time_ ? "modified" : "name"));
                       cx.emit(FilesEvent(PreferencesChanged{json::Value(std::move(patch))}));
                       cx.notify();
                     })));
  // The root's empty path does not count as an expanded folder, or the button would be offered
  // with nothing to collapse.
  if (std::ranges::any_of(expanded_, [](const std::string& d) { return !d.empty(); }))
    header = std::move(header).child(
        compact_icon_button(p, icons::document(icons::Icon::CollapseAll), "files-collapse-all",
                            "全部收起", false)
            .on_click(on([](FilesView& v, Cx& cx) { v.collapse_all(cx); })));
  header =
      std::move(header)
          .child(compact_icon_button(
                     p, icons::document(show_hidden_ ? icons::Icon::Eye : icons::Icon::EyeOff),
                     "files-toggle-hidden",
                     show_hidden_ ? "隐藏点文件与构建目录" : "显示隐藏文件与构建目录", show_hidden_)
                     .on_click(on([](FilesView& v, Cx& cx) {
                       // Unlike the sort order, this choice stays in the view: no preference is
                       // sent.
                       v.show_hidden_ = !v.show_hidden_;
                       cx.notify();
                     })))
          .child(compact_icon_button(p, icons::document(icons::Icon::Sync), "files-refresh",
                                     "刷新文件列表", false)
                     .on_click(on([](FilesView& v, Cx& cx) { v.resync(cx); })));
  if (!with_panel_buttons) return header;
  return std::move(header)
      .child(ui::div().w(ui::px(1)).h(ui::px(12)).m_x(ui::px(2)).bg(ui::rgba(p.divider)))
      .child(compact_icon_button(
                 p, icons::document(full_width_ ? icons::Icon::Minimize : icons::Icon::Maximize),
                 "files-expand-panel-tree", full_width_ ? "恢复分栏视图（Esc）" : "展开全宽阅读",
                 full_width_)
                 .on_click(on([](FilesView&, Cx& cx) { cx.emit(FilesEvent(ToggleFullWidth{})); })))
      .child(compact_icon_button(
                 p, icons::document(icons::Icon::PanelRightClose), "files-close-panel-tree",
                 keymap::titled("收起项目文件面板", keymap::current(cx.app()), "toggle-files"),
                 false)
                 .on_click(on([](FilesView&, Cx& cx) { cx.emit(FilesEvent(ClosePanel{})); })));
}

ui::Element FilesView::render_filter_row(ui::Window& w, Cx& cx) {
  const auto& p = theme::palette(cx.app());
  auto self = cx.weak_entity();
  auto field = ui::div()
                   .h(ui::px(28))
                   .p_x(ui::px(8))
                   .rounded(6)
                   .border(1)
                   .border_color(ui::rgba(p.divider))
                   .bg(ui::rgba(p.subtle_fill))
                   .flex_row()
                   .items_center()
                   .gap(ui::px(6))
                   .child(ui::sized_icon(icons::document(icons::Icon::Search), 13)
                              .text_color(ui::rgb(p.text_muted)))
                   .child(ui::div().flex_1().min_w(ui::px(0)).overflow_hidden().child(
                       ui::view(*filter_input_, w)));
  if (!text::trim_white_space(filter_).empty())
    field =
        std::move(field).child(close_control(p, "files-filter-clear", "清除筛选")
                                   .size(ui::px(18))
                                   .flex_shrink_0()
                                   .on_click([self](const ui::ClickEvent&, ui::Window&) {
                                     self.update([](FilesView& v, Cx& cx) { v.clear_filter(cx); });
                                   })
                                   .child(ui::sized_icon(icons::document(icons::Icon::Close), 11)));
  // A column, so that the field takes the row's width instead of its
  // content's: the input's measured width would push the clear button
  // past the panel's edge.
  return ui::div()
      .flex_col()
      .p_y(ui::px(6))
      .p_x(ui::px(8))
      .flex_shrink_0()
      .border_b(1)
      .border_color(ui::rgba(p.divider))
      .child(std::move(field));
}

ui::Element FilesView::render_filter_list(Cx& cx) {
  const auto& p = theme::palette(cx.app());
  auto self = cx.weak_entity();
  auto list = ui::div()
                  .id("files-filter-scroll")
                  .flex_1()
                  .min_h(ui::px(0))
                  .flex_col()
                  .p_y(ui::px(4))
                  .overflow_y_scroll()
                  .track_scroll(filter_scroll_);
  // The progress text needs an empty list, so matches already present stay on screen while a
  // search is still running.
  if (hits_.empty() && searching_)
    return std::move(list).child(ui::div()
                                     .id("files-filtering")
                                     .text_size(ui::px(12))
                                     .p_y(ui::px(10))
                                     .p_x(ui::px(12))
                                     .text_color(ui::rgb(p.text_muted))
                                     .child(ui::text("正在筛选…")));
  // No search is running by now, so an empty list means either no match or a failure. A failure
  // shows its own text in the warning colour; both cases offer to clear the filter.
  if (hits_.empty())
    return std::move(list).child(
        ui::div()
            .id("files-filter-empty")
            .flex_col()
            .items_start()
            .gap(ui::rems(0.5f))
            .p_y(ui::px(14))
            .p_x(ui::px(12))
            .child(
                ui::div()
                    .text_size(ui::px(12))
                    .text_color(ui::rgb(filter_failure_.empty() ? p.text_muted : p.warning))
                    .child(ui::text(filter_failure_.empty() ? "没有匹配的文件" : filter_failure_)))
            .child(control(p, "清除筛选", "files-filter-empty-clear")
                       .on_click([self](const ui::ClickEvent&, ui::Window&) {
                         self.update([](FilesView& v, Cx& cx) { v.clear_filter(cx); });
                       })));
  for (const auto& hit : hits_) list = std::move(list).child(render_match_row(hit, cx));
  return list;
}

ui::Element FilesView::render_tree_list(ui::Window& w, Cx& cx) {
  (void)w;
  const auto& p = theme::palette(cx.app());
  std::vector<TreeRow> rows;
  // Collects rows from the root at depth zero. The result, whether the list was cut short, is
  // ignored here because the footer makes the same call and reports it; keep the arguments of both
  // alike, or the footer would describe a different list.
  collect_rows(listings_, expanded_, sort_by_time_, show_hidden_, "", 0, rows);
  auto list = ui::div()
                  .id("files-tree-scroll")
                  .flex_1()
                  .min_h(ui::px(0))
                  .flex_col()
                  .pt(ui::px(4))
                  .pb(ui::px(10))
                  .overflow_y_scroll()
                  .track_scroll(tree_scroll_);
  for (const auto& row : rows) list = std::move(list).child(render_tree_row(row, cx));
  if (const auto hidden = hidden_in_root(listings_, show_hidden_); hidden > 0) {
    auto self = cx.weak_entity();
    list = std::move(list).child(
        ui::div()
            .mt(ui::px(6))
            .mr(ui::px(8))
            .mb(ui::px(4))
            .ml(ui::px(8))
            .p_y(ui::px(4))
            .p_x(ui::px(6))
            .flex_row()
            .items_center()
            .justify_between()
            .text_size(ui::px(11.5f))
            .text_color(ui::rgb(p.text_faint))
            .child(ui::text(fmt::format("已隐藏 {} 个点文件／缓存项", hidden)))
            .child(control(p, "显示", "files-show-hidden-inline")
                       .on_click([self](const ui::ClickEvent&, ui::Window&) {
                         self.update([](FilesView& v, Cx& cx) {
                           // This sets the flag rather than flipping it, as the button exists only
                           // while entries are hidden. The next render then counts zero and drops
                           // the whole line.
                           v.show_hidden_ = true;
                           cx.notify();
                         });
                       })));
  }
  return list;
}

// Puts together one line from the notice, the tree's state and the active document. It gives none
// when all three have nothing to say, and the panel then has no footer at all.
std::optional<ui::Element> FilesView::render_footer(Cx& cx) {
  const auto& p = theme::palette(cx.app());
  std::vector<TreeRow> rows;
  // Only the returned flag matters here; the rows themselves are thrown away.
  const bool truncated =
      collect_rows(listings_, expanded_, sort_by_time_, show_hidden_, "", 0, rows);
  const documents::SharedDocument* doc = active_path_ ? store_.read().find(*active_path_) : nullptr;
  if (notice_.empty() && !truncated && !doc) return std::nullopt;
  std::string text;
  // One lead text is chosen, and a change on disk outranks the cut-short tree, so with both true
  // only the first is told. The notice is kept in each case.
  if (doc && doc->document.changed_on_disk)
    text = fmt::format("文件已在外部改变；本地内容已保留，未覆盖外部文件。 {}", notice_);
  else if (truncated)
    text = fmt::format("{} · 已到 4096 条显示预算，请收起部分目录", notice_);
  else
    text = notice_;
  if (doc) {
    // Each part brings its own separator in front, and leading ones are stripped at the end. With
    // an empty notice and a document of 1'500 bytes the text is " · 2 KB" here and "2 KB" when
    // shown.
    text += " · " + media::size_label(doc->document.size);
    // The probe must have finished and belong to the active path; otherwise the measurements of a
    // picture from another tab could appear beside this document's size.
    if (picture_probe_.state == PictureProbe::State::Done && picture_probe_.size &&
        probed_key_ == active_path_)
      text += fmt::format(" · {} × {}", picture_probe_.size->first, picture_probe_.size->second);
    // The hint blames size or long lines, so it is kept from binary documents, where neither need
    // be the reason.
    if (doc->document.read_only && !doc->document.binary)
      text += " · 只读（文件太大或有超长行），请用外部编辑器修改";
  }
  while (text.starts_with(" · ")) text.erase(0, std::string_view(" · ").size());
  return ui::div()
      .id("files-footer")
      .flex_shrink_0()
      .flex_row()
      .items_center()
      .gap(ui::rems(0.5f))
      .p_x(ui::rems(0.75f))
      .p_y(ui::rems(0.5f))
      .border_t(1)
      .border_color(ui::rgba(p.divider))
      .text_size(ui::rems(0.75f))
      .text_color(ui::rgb(p.text_secondary))
      .child(ui::div().id("files-footer-text").flex_1().min_w(ui::px(0)).child(ui::text(text)));
}

}  // namespace tarv::app::files
