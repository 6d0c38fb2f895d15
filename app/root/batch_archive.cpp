// The window's side of archiving several sessions and of the undo offer:
// the panes letting go of a batch's runs, the archived page read again,
// and the resume an undone archive earns.

#include "navigation/selection.hpp"
#include "root/desktop.hpp"
#include "root/desktop_panes.hpp"
#include "sidebar/triage.hpp"

namespace tarv::app {

const operations::ArchiveBatches::Host<Desktop>& Hosts::batches_host() {
  static const operations::ArchiveBatches::Host<Desktop> host{
      [](Desktop& d) -> operations::ArchiveBatches& { return d.batches_; },
      road(),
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
      [](const Desktop& d) { return d.archived_sessions_.shown(); },
      [](Desktop& d, ui::Context<Desktop>& cx) {
        d.archived_sessions_.reload_quietly(d, archived_host(), cx);
      },
      [](Desktop& d, const std::string& session_id) {
        d.session_actions_.note_undone(session_id);
      }};
  return host;
}

}  // namespace tarv::app
