// The window's side of archiving several sessions and of the undo offer:
// where the picks and the offer live in `Desktop`, the panes letting go
// of a batch's runs, the archived page read again, and the resume an
// undone archive earns.

#include "navigation/selection.hpp"
#include "root/desktop.hpp"
#include "root/desktop_panes.hpp"
#include "sidebar/triage.hpp"

namespace tarv::app {

const operations::ArchiveBatches::Host<Desktop>& Desktop::batches_host() {
  static const operations::ArchiveBatches::Host<Desktop> host{
      [](Desktop& d) -> operations::ArchiveBatches& { return d.batches_; },
      road(),
      [](Desktop& d) -> operations::Picks& { return d.picks_; },
      [](Desktop& d) -> std::optional<operations::ArchiveUndo>& { return d.undo_; },
      [](const Desktop& d) -> const std::vector<protocol::Session>& {
        return d.connection_.data().sessions;
      },
      [](const Desktop& d, const protocol::Session& s) {
        return activity::session_title(s, d.connection_.data().launchers);
      },
      [](Desktop& d, const std::vector<operations::ArchiveBatches::Archived>& archived,
         ui::Context<Desktop>& cx) {
        std::vector<panes::ArchiveReply> replies;
        for (const auto& a : archived) replies.push_back({a.launch, a.archived});
        DesktopPanes w(d, cx);
        return d.panes_.finish_batch_archive(w, replies).text;
      },
      [](const Desktop& d) { return d.archived_open_; },
      [](Desktop& d, ui::Context<Desktop>& cx) {
        d.archived_sessions_.reload_quietly(d, archived_host(), cx);
      },
      [](Desktop& d, const std::string& session_id) {
        d.session_actions_.note_undone(session_id);
      }};
  return host;
}

void Desktop::pick_row(const std::vector<std::string>& visible, const std::string& clicked,
                       unsigned modifiers, ui::Context<Desktop>& cx) {
  batches_.pick(visible, selection_.launch(), clicked, modifiers, *this, batches_host(), cx);
}

void Desktop::clear_picks(ui::Context<Desktop>& cx) {
  batches_.clear_picks(*this, batches_host(), cx);
}

void Desktop::archive_many(const std::vector<std::string>& launches, ui::Context<Desktop>& cx) {
  batches_.archive_many(launches, *this, batches_host(), cx);
}

void Desktop::archive_ended(std::optional<std::string> folder, ui::Context<Desktop>& cx) {
  batches_.archive_ended(std::move(folder), *this, batches_host(), cx);
}

void Desktop::undo_archive(ui::Context<Desktop>& cx) { batches_.undo(*this, batches_host(), cx); }

}  // namespace tarv::app
