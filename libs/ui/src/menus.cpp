// The in-window menu bar, its dropdowns and context menus: one stack of
// open menus, driven by the mouse and by keys (arrows, enter, escape).

#include <algorithm>

#include "app_impl.hpp"
#include "tarv/ui/theme.hpp"
#include "window_impl.hpp"

namespace tarv::ui {

namespace {

// Turns the application's menus into a stack of levels held in the window's state, and draws that
// stack as elements. The mouse handlers and menu_key change menu_levels, open_menu and
// context_menu, then refresh so that menu_bar and menu_popups build their elements again from
// them. Level 0 is a bar menu or a context menu; a deeper level is the submenu of the row
// highlighted in the level before it. A submenu is placed from that row's laid-out bounds, so it
// can exist for a while before it is drawn. Chosen entries go through activate_menu_item, which
// opens a submenu or closes the stack and runs the entry.
std::vector<ContextMenuItem> from_menu(const App& app, const std::vector<MenuItem>& items) {
  std::vector<ContextMenuItem> out;
  for (const auto& m : items) {
    ContextMenuItem c;
    switch (m.kind) {
      case MenuItem::Kind::Separator: c.kind = ContextMenuItem::Kind::Separator; break;
      case MenuItem::Kind::Submenu:
        c.kind = ContextMenuItem::Kind::Submenu;
        c.submenu = from_menu(app, m.submenu);
        break;
      case MenuItem::Kind::Action:
        if (auto ks = const_cast<App&>(app).keymap().keystroke_for(m.action))
          c.hint = chord_label(chord_for(*ks));
        else if (auto own = parse_keystroke(m.own_key); own && !m.own_key.empty())
          c.hint = chord_label(chord_for(*own));
        break;
    }
    c.label = m.label;
    c.action = m.action;
    c.checked = m.checked;
    c.enabled = m.enabled;
    out.push_back(std::move(c));
  }
  return out;
}

// Separators and notes fail the kind test even when enabled, so neither the keys nor the pointer
// can highlight or activate them.
bool selectable(const ContextMenuItem& m) {
  return m.enabled &&
         (m.kind == ContextMenuItem::Kind::Item || m.kind == ContextMenuItem::Kind::Submenu);
}

// The next selectable entry from `from` in direction `step`, wrapping.
int step_highlight(const std::vector<ContextMenuItem>& items, int from, int step) {
  int n = int(items.size());
  // Also keeps the modulo below from dividing by zero.
  if (n == 0) return -1;
  int i = from;
  // n tries visit each entry once. Starting from a valid index, the last try is `from` itself, so
  // a lone selectable entry keeps its highlight.
  for (int k = 0; k < n; ++k) {
    // A negative index means no highlight yet: going forward starts at the first entry, going back
    // at the last. Adding n keeps the sum from going negative: with 3 entries, from 0 and step -1,
    // (0 - 1 + 3) % 3 gives 2.
    i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
    if (selectable(items[std::size_t(i)])) return i;
  }
  return -1;
}

// Rows are found again by this id when a submenu is placed beside its parent, so the drawing and
// both lookups must build it here. The level is part of the name to keep row 3 of a menu
// ("menu-item", 3) apart from row 3 of its submenu ("menu-item-1", 3).
ElementId row_id(std::size_t level, int index) {
  if (level == 0) return ElementId("menu-item", index);
  return ElementId("menu-item-" + std::to_string(level), index);
}

}  // namespace

Element menu_bar(Window::Impl& w) {
  const auto& menus = w.app.menus();
  const Theme& th = w.app.theme();
  auto bar = div()
                 .id("menu-bar")
                 .flex_row()
                 .h(px(28))
                 .items_center()
                 .flex_shrink_0()
                 .bg(th.surface)
                 .border_b(1)
                 .border_color(th.border)
                 .text_size(px(13))
                 .text_color(th.text)
                 .role(Role::Menu);
  for (std::size_t i = 0; i < menus.size(); ++i) {
    bool open = w.open_menu == int(i);
    bar = std::move(bar).child(
        div()
            // Named apart from the rows of an application's own menus.
            .id(ElementId("menu-title", std::int64_t(i)))
            .flex_row()
            .items_center()
            .h_full()
            .p_x(px(10))
            .role(Role::Menu)
            .aria_label(menus[i].name)
            .aria_expanded(open)
            .when(open, [&th](Element e) { return std::move(e).bg(th.pressed); })
            .hover([hover = th.hover](Style& s) { s.background = hover; })
            .on_mouse_down(MouseButton::Left,
                           [i](const MouseDownEvent&, Window& win) {
                             auto& im = win.impl();
                             // A press on the title of the open menu closes it; a press on another
                             // title replaces the menu.
                             if (im.open_menu == int(i))
                               im.close_all_menus();
                             else
                               im.open_bar_menu(int(i), false);
                           })
            // While one menu is open, pointing at another title opens that
            // one instead, as every desktop's menu bar does.
            .on_mouse_enter([i](Window& win) {
              auto& im = win.impl();
              // Pointing at a title does nothing until a bar menu is open, and entering the open
              // menu's own title must not rebuild it, which would drop its highlight and submenus.
              if (im.open_menu < 0 || im.context_menu || im.open_menu == int(i)) return;
              im.open_bar_menu(int(i), false);
            })
            .child(text(menus[i].name)));
  }
  return bar;
}

void Window::Impl::open_bar_menu(int index, bool highlight_first) {
  const auto& menus = app.menus();
  // An index out of range leaves whatever is open as it was.
  if (index < 0 || std::size_t(index) >= menus.size()) return;
  menu_levels.clear();
  context_menu = false;
  open_menu = index;
  MenuLevel level;
  level.items = from_menu(app, menus[std::size_t(index)].items);
  // Opened by key, the menu starts on its first selectable entry; opened by mouse, it starts with
  // none and waits for the pointer.
  level.highlight = highlight_first ? step_highlight(level.items, -1, 1) : -1;
  float left = 0;
  // The title's left edge comes from the last laid-out frame. With no frame, or no such title in
  // it, the menu opens at x = 0.
  const Frame* f = frame ? frame.get() : nullptr;
  if (f)
    for (std::size_t i = 0; i < f->nodes.size(); ++i)
      if (f->nodes[i].data->id == ElementId("menu-title", index))
        left = f->layout.node(std::int32_t(i)).bounds.x;
  // 28 is the height menu_bar gives the bar, so the dropdown starts right under it; the two
  // numbers have to change together.
  level.at = {left, 28};
  level.placed = true;
  menu_levels.push_back(std::move(level));
  refresh();
}

void Window::Impl::open_submenu(std::size_t level) {
  if (level >= menu_levels.size()) return;
  auto& l = menu_levels[level];
  // The submenu to open is the one under the level's highlight, so callers set that first.
  if (l.highlight < 0) return;
  const auto& item = l.items[std::size_t(l.highlight)];
  if (item.kind != ContextMenuItem::Kind::Submenu || !item.enabled) return;
  // Deeper levels go first, so the new one lands at level + 1. Shrinking the vector leaves `l` and
  // `item` valid, but the push_back below may move the levels, so neither may be used after it.
  menu_levels.resize(level + 1);
  MenuLevel sub;
  sub.items = item.submenu;
  sub.highlight = step_highlight(sub.items, -1, 1);
  // Beside its row, once the row's place is known.
  if (frame)
    for (std::size_t i = 0; i < frame->nodes.size(); ++i)
      if (frame->nodes[i].data->id == row_id(level, menu_levels[level].highlight)) {
        Bounds rb = frame->layout.node(std::int32_t(i)).bounds;
        // The 5 px match the 4 px padding plus 1 px border that menu_popups gives a menu: sideways
        // they step over the parent's edge, and upwards they bring the submenu's first row level
        // with the parent row. A row at y = 60 puts the submenu at y = 55.
        sub.at = {rb.right() + 5, rb.y - 5};
        sub.placed = true;
      }
  menu_levels.push_back(std::move(sub));
  refresh();
}

void Window::Impl::close_all_menus() {
  // With nothing open there is no state to reset, so no refresh is asked for.
  if (menu_levels.empty() && open_menu < 0) return;
  menu_levels.clear();
  open_menu = -1;
  context_menu = false;
  refresh();
}

void Window::Impl::activate_menu_item(std::size_t level, int index) {
  if (level >= menu_levels.size() || index < 0 ||
      std::size_t(index) >= menu_levels[level].items.size())
    return;
  // A copy, because close_all_menus destroys the levels before the entry's command or action is
  // used.
  ContextMenuItem item = menu_levels[level].items[std::size_t(index)];
  if (!selectable(item)) return;
  if (item.kind == ContextMenuItem::Kind::Submenu) {
    menu_levels[level].highlight = index;
    open_submenu(level);
    return;
  }
  // Closing comes before running, so a menu that the command itself opens stays open.
  close_all_menus();
  if (item.command)
    item.command();
  else if (!item.action.empty())
    dispatch_action(item.action);
}

bool Window::Impl::menu_key(const KeyDownEvent& ev) {
  if (menu_levels.empty()) {
    // Plain F10 opens the first bar menu. Without menus the key is reported as not handled.
    if (ev.keystroke.key == "f10" && !ev.keystroke.modifiers.any() && !app.menus().empty()) {
      open_bar_menu(0, true);
      return true;
    }
    return false;
  }
  // This reference may dangle once a branch below opens or closes a level, so nothing after the
  // branches uses it.
  auto& top = menu_levels.back();
  std::size_t level = menu_levels.size() - 1;
  const std::string& k = ev.keystroke.key;
  int menus = int(app.menus().size());
  if (k == "down" || k == "up") {
    top.highlight = step_highlight(top.items, top.highlight, k == "down" ? 1 : -1);
  } else if (k == "right") {
    // Right opens the highlighted submenu, or else moves to the next bar menu, even from inside a
    // submenu. It wraps: with 3 menus and the last one open, (2 + 1) % 3 gives 0. In a context
    // menu only the first part applies.
    if (top.highlight >= 0 &&
        top.items[std::size_t(top.highlight)].kind == ContextMenuItem::Kind::Submenu)
      open_submenu(level);
    else if (!context_menu && open_menu >= 0 && menus > 0)
      open_bar_menu((open_menu + 1) % menus, true);
  } else if (k == "left") {
    // Left closes a submenu before it moves along the bar. Adding `menus` keeps the index from
    // going negative: from menu 0 of 3, (0 + 3 - 1) % 3 gives 2.
    if (menu_levels.size() > 1)
      menu_levels.pop_back();
    else if (!context_menu && open_menu >= 0 && menus > 0)
      open_bar_menu((open_menu + menus - 1) % menus, true);
  } else if (k == "enter" || k == "space") {
    // With no highlight the index is -1, which activate_menu_item ignores; the key still counts as
    // handled.
    activate_menu_item(level, top.highlight);
  } else if (k == "escape") {
    if (menu_levels.size() > 1)
      menu_levels.pop_back();
    else
      close_all_menus();
  } else if (k == "home" || k == "end") {
    // Starting from -1 makes the search begin at the first or the last entry, passing over those
    // that can't be selected.
    top.highlight = step_highlight(top.items, -1, k == "home" ? 1 : -1);
  } else {
    return true;  // other keys wait while a menu is open
  }
  refresh();
  return true;
}

Element Window::Impl::menu_popups() {
  if (menu_levels.empty()) return div().hidden();
  const Theme& th = app.theme();
  float bar = self.menu_bar_height();
  // Below the bar, a press outside every menu closes them (and goes no
  // further); the bar itself stays live to switch menus.
  auto layer = div()
                   .id("menu-layer")
                   .absolute()
                   .left(px(0))
                   .right(px(0))
                   .bottom(px(0))
                   .top(px(context_menu ? 0 : bar))
                   .occlude()
                   .on_mouse_down(MouseButton::Left,
                                  [](const MouseDownEvent&, Window& w) { w.close_menus(); })
                   .on_mouse_down(MouseButton::Right,
                                  [](const MouseDownEvent&, Window& w) { w.close_menus(); });
  // The closing layer goes in first, so the menus added after it lie above it.
  Element out = div().id("menu-popups").absolute().inset_0().child(std::move(layer));
  for (std::size_t level = 0; level < menu_levels.size(); ++level) {
    const MenuLevel& l = menu_levels[level];
    // Both ways of opening level 0 mark it placed, so only submenus wait here. A waiting submenu
    // is already the top level and takes keys.
    if (!l.placed) {
      // A submenu learns its place from the frame that shows its row.
      on_next_frame_place(level);
      continue;
    }
    ElementId id = level > 0      ? ElementId("submenu-" + std::to_string(level))
                   : context_menu ? ElementId("context-menu")
                                  : ElementId("menu-dropdown");
    auto col = div()
                   .id(std::move(id))
                   .flex_col()
                   .min_w(px(200))
                   .p(px(4))
                   .bg(th.raised)
                   .rounded(6)
                   .border(1)
                   .border_color(th.border)
                   .shadow(shadow_popover())
                   .text_size(px(13))
                   .text_color(th.text)
                   .occlude()
                   .role(Role::Menu)
                   // Context menus and their submenus stay 8 px inside the window.
                   .anchored(l.at, l.corner, context_menu ? 8.f : 0.f);
    for (std::size_t i = 0; i < l.items.size(); ++i) {
      const ContextMenuItem& item = l.items[i];
      if (item.kind == ContextMenuItem::Kind::Separator) {
        col = std::move(col).child(div().h(px(1)).m_y(px(4)).bg(th.border));
        continue;
      }
      if (item.kind == ContextMenuItem::Kind::Note) {
        col = std::move(col).child(div()
                                       .p_x(px(12))
                                       .p_y(px(4))
                                       .text_size(px(12))
                                       .text_color(th.text_muted)
                                       .child(text(item.label)));
        continue;
      }
      // A level keeps its highlight while its submenu is open, so the path of parent rows stays
      // lit.
      bool lit = int(i) == l.highlight;
      // The highlight's colour wins over the danger colour.
      Rgba fg = lit ? th.selected_text : item.destructive ? th.danger : th.text;
      auto label = div().flex_1().flex_col().child(text(item.label));
      if (!item.detail.empty())
        label = std::move(label).child(div()
                                           .text_size(px(11))
                                           .text_color(lit ? th.selected_text : th.text_muted)
                                           .child(text(item.detail)));
      // A submenu row shows the arrow in place of its key hint.
      std::string hint = item.kind == ContextMenuItem::Kind::Submenu ? std::string("▸") : item.hint;
      auto row =
          div()
              .id(row_id(level, int(i)))
              .flex_row()
              .min_h(px(24))
              .items_center()
              .gap(px(8))
              .pl(px(8))
              .pr(px(12))
              .rounded(4)
              .text_color(fg)
              .role(Role::MenuItem)
              .aria_label(item.label)
              .aria_selected(item.checked)
              .aria_expanded(item.kind == ContextMenuItem::Kind::Submenu &&
                             level + 1 < menu_levels.size() && lit)
              .when(lit, [&th](Element e) { return std::move(e).bg(th.selected); })
              .when(!item.enabled, [](Element e) { return std::move(e).opacity(0.45f); })
              .on_mouse_move([level, i](const MouseMoveEvent&, Window& w) {
                // The handler holds indices and looks the level up again, since the stack may have
                // changed after the row was built.
                auto& im = w.impl();
                // Moving within the highlighted row must do nothing, or each move would cut off
                // the submenu opened from it.
                if (level >= im.menu_levels.size() || im.menu_levels[level].highlight == int(i))
                  return;
                if (!selectable(im.menu_levels[level].items[i])) return;
                im.menu_levels[level].highlight = int(i);
                // Submenus of the row highlighted before are closed, even when the new row has
                // none of its own.
                im.menu_levels.resize(level + 1);
                if (im.menu_levels[level].items[i].kind == ContextMenuItem::Kind::Submenu)
                  im.open_submenu(level);
                im.refresh();
              })
              .on_mouse_down(MouseButton::Left,
                             [level, i](const MouseDownEvent&, Window& w) {
                               // Entries act on the press, not on the release.
                               w.impl().activate_menu_item(level, int(i));
                             })
              .child(div().w(px(14)).child(text(item.checked ? "✓" : "")));
      if (!item.icon.empty()) row = std::move(row).child(svg(item.icon).size(px(14)));
      row = std::move(row)
                .child(std::move(label))
                .child(div().text_color(lit ? th.selected_text : th.text_muted).child(text(hint)));
      col = std::move(col).child(std::move(row));
    }
    out = std::move(out).child(std::move(col));
  }
  return out;
}

void Window::Impl::on_next_frame_place(std::size_t level) {
  // The callback captures the level's index, not a reference, because the stack can change before
  // it runs. It checks again that the level exists and still needs a place.
  next_frame.push_back([level](Window& w) {
    auto& im = w.impl();
    if (level >= im.menu_levels.size() || im.menu_levels[level].placed || level == 0) return;
    const auto& parent = im.menu_levels[level - 1];
    for (std::size_t i = 0; i < im.frame->nodes.size(); ++i)
      if (im.frame->nodes[i].data->id == row_id(level - 1, parent.highlight)) {
        Bounds rb = im.frame->layout.node(std::int32_t(i)).bounds;
        im.menu_levels[level].at = {rb.right() + 5, rb.y - 5};
        im.menu_levels[level].placed = true;
        // The submenu was left out of the elements built so far; this refresh gets it drawn.
        im.refresh();
        return;
      }
  });
}

// ---- Window ----

void Window::open_menu_bar(std::size_t index) { impl_->open_bar_menu(int(index), true); }

void Window::show_context_menu(Point at, std::vector<ContextMenuItem> items, Anchor corner) {
  auto& im = *impl_;
  im.menu_levels.clear();
  // A context menu replaces a bar menu. The index is reset so that no title shows as open.
  im.open_menu = -1;
  im.context_menu = true;
  // Closing the menu doesn't clear this point, so last_context_menu_point still returns it
  // afterwards.
  im.context_point = at;
  Impl::MenuLevel level;
  level.items = std::move(items);
  level.at = at;
  level.placed = true;
  level.corner = corner;
  im.menu_levels.push_back(std::move(level));
  im.refresh();
}

void Window::step_menu(bool forward) {
  auto& im = *impl_;
  if (im.menu_levels.empty()) return;
  // Only the deepest open level moves, as with the arrow keys.
  auto& top = im.menu_levels.back();
  top.highlight = step_highlight(top.items, top.highlight, forward ? 1 : -1);
  im.refresh();
}

bool Window::is_menu_open() const { return !impl_->menu_levels.empty(); }
void Window::close_menus() { impl_->close_all_menus(); }
std::optional<Point> Window::last_context_menu_point() const { return impl_->context_point; }

}  // namespace tarv::ui
