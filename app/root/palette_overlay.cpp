// The command palette as the window runs it: opening in a mode, the
// catalogue's inputs, the keys and the query, activation, and the service
// searches of the file modes and of sessions the window has not loaded.

#include <algorithm>

#include "root/desktop.hpp"
#include "shell/background.hpp"
#include "sidebar/folder_paging.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/protocol/paths.hpp"
#include "tarv/text/utf8.hpp"
#include "tarv/text/white_space.hpp"

namespace tarv::app {

void Desktop::open_palette(palette::PaletteMode mode, std::optional<std::string> folder,
                           ui::Context<Desktop>& cx) {
  menu_.update([](menus::ContextMenu& m, auto& mcx) { m.close(mcx); });
  palette_.open = true;
  palette_.mode = mode;
  palette_.target_folder = std::move(folder);
  palette_.selected = 0;
  palette_.query.clear();
  palette_.lines = ui::ListState(34);
  // A new opening forgets the last one's searches; a late reply finds its
  // generation gone.
  palette_.search = {};
  palette_.found = {};
  palette_.input = app_.new_entity<input::TextInput>([&](input::TextInput::Cx&) {
    input::TextInput t("", std::string(palette::placeholder(mode)), false, app_);
    t.id = "palette-field";
    t.plain = true;
    return t;
  });
  palette_.events = cx.subscribe<input::InputEvent>(
      *palette_.input, [](Desktop& d, ui::Entity<input::TextInput>&, const input::InputEvent& e,
                          ui::Context<Desktop>& cx) {
        if (!d.palette_.open) return;
        if (e.kind == input::InputEvent::Kind::Changed) d.set_palette_query(e.text, cx);
        // A paste over the input's budget is refused: say so where the
        // status is read; the query stays as it was.
        if (e.kind == input::InputEvent::Kind::Rejected) {
          d.status_ = e.text;
          cx.notify();
        }
      });
  // The palette floats over the panes.
  notify_past_panes(cx);
}

// The toggles of the palette's modes: the same mode closes it.
void Desktop::toggle_palette(palette::PaletteMode mode, ui::Context<Desktop>& cx) {
  if (palette_.open && palette_.mode == mode)
    dismiss_overlays(cx);
  else
    open_palette(mode, std::nullopt, cx);
}

void Desktop::dismiss_overlays(ui::Context<Desktop>& cx) {
  menu_.update([](menus::ContextMenu& m, auto& mcx) { m.close(mcx); });
  palette_.open = false;
  palette_.target_folder.reset();
  focus_terminal_ = true;  // keyboard focus goes back to the selected terminal
  cx.notify();
}

void Desktop::activate_palette(ui::Context<Desktop>& cx) {
  auto rows = palette_items();
  if (rows.empty()) return;
  // The highlighted row is the one that runs, also when the list became
  // shorter than the stored selection.
  auto& row = rows[palette::clamp_selection(palette_.selected, rows.size())];
  if (row.blocked) {
    dismiss_overlays(cx);
    status_ = std::string(*row.blocked);
    cx.notify();
    return;
  }
  run_command(std::move(row.command), cx);
}

void Desktop::set_palette_query(std::string text, ui::Context<Desktop>& cx) {
  // A single digit typed into an empty agents list starts that agent.
  if (palette_.mode == palette::PaletteMode::Agents && palette_.query.empty()) {
    auto digit = [&]() -> std::optional<std::size_t> {
      if (text.size() == 1 && text[0] >= '1' && text[0] <= '9') return text[0] - '1';
      auto u = text::decode_utf8(text);
      if (u.size() == 1 && u[0] >= U'\uFF11' && u[0] <= U'\uFF19') return u[0] - U'\uFF11';
      return std::nullopt;
    }();
    if (digit) {
      auto rows = palette_items();
      if (auto index = palette::quick_launch_index(rows, *digit)) {
        palette_.selected = *index;
        activate_palette(cx);
        return;
      }
    }
  }
  palette_.query = std::move(text);
  palette_.selected = 0;
  palette_.lines = ui::ListState(34);
  search_project(cx);
  // The palette's rows change, nothing the sidebar shows.
  notify_past_panes(cx, true);
}

void Desktop::palette_key(const ui::KeyDownEvent& event, ui::Window& window,
                          ui::Context<Desktop>& cx) {
  const auto& k = event.keystroke;
  const bool command_modifier = k.modifiers.control || k.modifiers.alt || k.modifiers.platform;
  if (k.key == "escape") {
    dismiss_overlays(cx);
    window.stop_propagation();
    cx.notify();
    return;
  }
  if (k.key == "enter" && !command_modifier) {
    activate_palette(cx);
    window.stop_propagation();
    cx.notify();
    return;
  }
  const bool down = (k.key == "down" && !command_modifier) || (k.key == "n" && k.modifiers.control);
  const bool up = (k.key == "up" && !command_modifier) || (k.key == "p" && k.modifiers.control);
  // Any other key but Tab is the query input's.
  if (!down && !up && k.key != "tab") return;
  if (down || up) {
    // Steps start from the row that is highlighted.
    const auto n = palette_items().size();
    const auto at = palette::clamp_selection(palette_.selected, n);
    if (n > 0) palette_.selected = down ? (at + 1) % n : (at + n - 1) % n;
  }
  window.stop_propagation();
  // Only the highlighted row moved.
  notify_past_panes(cx, true);
}

// ---- service search ------------------------------------------------------

bool Desktop::sessions_incomplete() const {
  const auto& counts = connection_.data().folder_session_counts;
  return std::ranges::any_of(counts, [&](const auto& entry) {
    return folders::unloaded_count(counts, connection_.data().sessions, entry.first) > 0;
  });
}

void Desktop::search_project(ui::Context<Desktop>& cx) {
  const auto mode = palette_.mode;
  if (mode == palette::PaletteMode::Agents) return;
  auto& found = palette_.found;
  ++found.generation;
  std::string q(text::trim_white_space(palette_.query));
  if (!palette::wants_search(mode, q,
                             mode == palette::PaletteMode::General && sessions_incomplete(),
                             connection_.client() != nullptr)) {
    palette_.search = {};
    palette::settle_without_search(found, std::move(q));
    return;
  }
  found.searching = true;
  found.busy = false;
  auto folder = text::valid_utf8(options_.cwd.string());
  palette_.search =
      cx.spawn([mode, q = std::move(q), folder = std::move(folder), generation = found.generation,
                client = connection_.client()](ui::WeakEntity<Desktop> self) mutable -> ui::Task<> {
        using Reply = std::expected<palette::Reply, client::Error>;
        auto job = [client, mode, q, folder]() -> Reply {
          auto wrap = [](auto result) -> Reply {
            if (!result) return std::unexpected(std::move(result.error()));
            return palette::Reply(std::move(*result));
          };
          switch (mode) {
            case palette::PaletteMode::FileName:
              return wrap(client->call<client::FilesFind>({folder, q, std::nullopt}));
            case palette::PaletteMode::FileText:
              return wrap(client->call<client::FilesSearch>({folder, q, std::nullopt}));
            default:
              return wrap(client->call<client::SessionSearch>(
                  {q, std::nullopt, palette::session_search_limit}));
          }
        };
        // A busy service is asked again after a fresh wait, each time as a new
        // search, a bounded number of times (see `apply_reply`).
        for (unsigned attempt = 0;; ++attempt) {
          ui::Executor* executor = nullptr;
          if (!self.update([&](Desktop&, ui::Context<Desktop>& cx) { executor = &cx.executor(); }))
            co_return;
          co_await executor->sleep(ui::Millis(palette::search_delay_ms(mode)));
          Reply reply = std::unexpected(client::Error("搜索任务已结束"));
          if (auto rx = runtime::background(*executor, job)) {
            if (auto got = co_await rx->recv()) reply = std::move(*got);
          }
          bool again = false;
          self.update([&](Desktop& d, ui::Context<Desktop>& cx) {
            auto& found = d.palette_.found;
            switch (palette::apply_reply(found, generation, mode, q, attempt, std::move(reply))) {
              case palette::Applied::Dropped: return;
              case palette::Applied::Retry:
                generation = ++found.generation;
                again = true;
                return;
              case palette::Applied::Done:
                if (mode != palette::PaletteMode::General) d.palette_.selected = 0;
                d.notify_past_panes(cx, true);
            }
          });
          if (!again) co_return;
        }
      });
}

}  // namespace tarv::app
