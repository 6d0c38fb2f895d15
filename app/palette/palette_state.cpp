// The command palette as it runs: opening in a mode, the keys and the
// query, activation, and the service searches of the file modes and of
// sessions the window has not loaded.

#include "palette/palette_state.hpp"

#include "shell/background.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/text/utf8.hpp"
#include "tarv/text/white_space.hpp"
#include "tarv/ui/window.hpp"

namespace tarv::app {

namespace {

using palette::PaletteMode;

// Asks the service for the query's rows after the mode's rest, again while
// it stays busy (a bounded number of times, see `apply_reply`), and hands
// the reply to the palette unless a newer query took its place.
ui::Task<> search_task(palette::Later later, ui::Executor& executor, PaletteMode mode,
                       std::string q, std::string folder, std::uint64_t generation,
                       std::shared_ptr<client::CoreClient> client) {
  using Reply = std::expected<palette::Reply, client::Error>;
  auto job = [client, mode, q, folder]() -> Reply {
    auto wrap = [](auto result) -> Reply {
      if (!result) return std::unexpected(std::move(result.error()));
      return palette::Reply(std::move(*result));
    };
    switch (mode) {
      case PaletteMode::FileName:
        return wrap(client->call<client::FilesFind>({folder, q, std::nullopt}));
      case PaletteMode::FileText:
        return wrap(client->call<client::FilesSearch>({folder, q, std::nullopt}));
      default:
        return wrap(
            client->call<client::SessionSearch>({q, std::nullopt, palette::session_search_limit}));
    }
  };
  for (unsigned attempt = 0;; ++attempt) {
    co_await executor.sleep(ui::Millis(palette::search_delay_ms(mode)));
    Reply reply = std::unexpected(client::Error("搜索任务已结束"));
    if (auto rx = runtime::background(executor, job)) {
      if (auto got = co_await rx->recv()) reply = std::move(*got);
    }
    bool again = false;
    const bool alive = later([&](PaletteState& p, palette::PaletteWindow& w) {
      switch (palette::apply_reply(p.found, generation, mode, q, attempt, std::move(reply))) {
        case palette::Applied::Dropped: return;
        case palette::Applied::Retry:
          generation = ++p.found.generation;
          again = true;
          return;
        case palette::Applied::Done:
          if (mode != PaletteMode::General) p.selected = 0;
          w.repaint(true);
      }
    });
    if (!alive || !again) co_return;
  }
}

}  // namespace

void PaletteState::show(PaletteMode m, std::optional<std::string> folder,
                        palette::PaletteWindow& w) {
  w.close_menu();
  open = true;
  mode = m;
  target_folder = std::move(folder);
  selected = 0;
  query.clear();
  lines = ui::ListState(34);
  // A new opening forgets the last one's searches; a late reply finds its
  // generation gone.
  search = {};
  found = {};
  auto& app = w.app();
  input = app.new_entity<input::TextInput>([&](input::TextInput::Cx&) {
    input::TextInput t("", std::string(palette::placeholder(m)), false, app);
    t.id = "palette-field";
    t.plain = true;
    return t;
  });
  events = w.query_events(*input);
  // The palette floats over the panes.
  w.repaint(false);
}

std::vector<palette::Item> PaletteState::rows(const palette::PaletteWindow& w) const {
  return rows([&w](PaletteMode m, std::string_view q) { return w.catalogue_rows(m, q); });
}

std::vector<palette::Item> PaletteState::rows(
    const std::function<std::vector<palette::Item>(PaletteMode, std::string_view)>& catalogue)
    const {
  if (mode == PaletteMode::FileName || mode == PaletteMode::FileText) return found.items;
  return catalogue(mode, query);
}

void PaletteState::query_event(const input::InputEvent& e, palette::PaletteWindow& w) {
  if (!open) return;
  if (e.kind == input::InputEvent::Kind::Changed) set_query(e.text, w);
  // A paste over the input's budget is refused: say so where the status
  // is read; the query stays as it was.
  if (e.kind == input::InputEvent::Kind::Rejected) w.say(e.text);
}

void PaletteState::activate(palette::PaletteWindow& w) {
  auto shown = rows(w);
  if (shown.empty()) return;
  // The highlighted row is the one that runs, also when the list became
  // shorter than the stored selection.
  auto& row = shown[palette::clamp_selection(selected, shown.size())];
  if (row.blocked) {
    w.dismiss();
    w.say(std::string(*row.blocked));
    return;
  }
  w.run(std::move(row.command));
}

void PaletteState::set_query(std::string text, palette::PaletteWindow& w) {
  // A single digit typed into an empty agents list starts that agent.
  if (mode == PaletteMode::Agents && query.empty()) {
    auto digit = [&]() -> std::optional<std::size_t> {
      if (text.size() == 1 && text[0] >= '1' && text[0] <= '9') return text[0] - '1';
      auto u = text::decode_utf8(text);
      if (u.size() == 1 && u[0] >= U'\uFF11' && u[0] <= U'\uFF19') return u[0] - U'\uFF11';
      return std::nullopt;
    }();
    if (digit) {
      if (auto index = palette::quick_launch_index(rows(w), *digit)) {
        selected = *index;
        activate(w);
        return;
      }
    }
  }
  query = std::move(text);
  selected = 0;
  lines = ui::ListState(34);
  search_service(w);
  // The palette's rows change, nothing the sidebar shows.
  w.repaint(true);
}

void PaletteState::key(const ui::KeyDownEvent& event, ui::Window& window,
                       palette::PaletteWindow& w) {
  const auto& k = event.keystroke;
  const bool command_modifier = k.modifiers.control || k.modifiers.alt || k.modifiers.platform;
  // A digit pressed in an empty agents list starts the agent of that
  // number; a number without an agent goes on to the input and becomes
  // the query, like any other text.
  if (mode == PaletteMode::Agents && query.empty() && !k.modifiers.any() && k.key.size() == 1 &&
      k.key[0] >= '1' && k.key[0] <= '9') {
    if (auto index = palette::quick_launch_index(rows(w), std::size_t(k.key[0] - '1'))) {
      selected = *index;
      activate(w);
      window.stop_propagation();
      return;
    }
  }
  if (k.key == "escape") {
    w.dismiss();
    window.stop_propagation();
    return;
  }
  if (k.key == "enter" && !command_modifier) {
    activate(w);
    window.stop_propagation();
    w.redraw();
    return;
  }
  const bool down = (k.key == "down" && !command_modifier) || (k.key == "n" && k.modifiers.control);
  const bool up = (k.key == "up" && !command_modifier) || (k.key == "p" && k.modifiers.control);
  // Any other key but Tab is the query input's.
  if (!down && !up && k.key != "tab") return;
  if (down || up) {
    // Steps start from the row that is highlighted.
    const auto n = rows(w).size();
    const auto at = palette::clamp_selection(selected, n);
    if (n > 0) selected = down ? (at + 1) % n : (at + n - 1) % n;
  }
  window.stop_propagation();
  // Only the highlighted row moved.
  w.repaint(true);
}

void PaletteState::hover(std::size_t i, palette::PaletteWindow& w) {
  if (selected == i) return;
  selected = i;
  w.repaint(true);
}

void PaletteState::choose(std::size_t i, palette::PaletteWindow& w) {
  selected = i;
  activate(w);
}

void PaletteState::search_service(palette::PaletteWindow& w) {
  if (mode == PaletteMode::Agents) return;
  ++found.generation;
  std::string q(text::trim_white_space(query));
  const auto scope = w.search_scope();
  if (!palette::wants_search(mode, q, mode == PaletteMode::General && scope.sessions_incomplete,
                             scope.client != nullptr)) {
    search = {};
    palette::settle_without_search(found, std::move(q));
    return;
  }
  found.searching = true;
  found.busy = false;
  auto& executor = w.app().executor();
  search =
      executor.spawn(search_task(w.later(), executor, mode, std::move(q),
                                 text::valid_utf8(scope.folder), found.generation, scope.client));
}

}  // namespace tarv::app
