/*
 * Keeps the preferences record the window holds and passes window events on to the settings view.
 * Records enter through `accept`, which orders them by revision within one connection generation;
 * `take_written` builds on it and also hands the reply to the view, while `apply_local` puts a
 * change in force without a revision. The other methods forward to the view and do nothing until
 * one exists. Some also need the scene shown, because closing it clears only the flag and keeps
 * the view.
 */
#include "settings/settings_scene.hpp"

#include "settings/settings_sidebar.hpp"

namespace tarv::app::settings {

bool SettingsScene::accept(std::uint64_t generation, const protocol::Settings& record,
                           std::uint64_t revision) {
  // Revisions count per connection: a new connection starts over.
  if (generation != generation_) {
    generation_ = generation;
    revision_ = 0;
  } else if (record_ && revision < revision_) {
    return false;
  }
  // Moves on even when the record turns out equal, because `take_written` compares this number to
  // see whether the reply was taken.
  revision_ = revision;
  if (record_ == record) return false;
  record_ = record;
  return true;
}

void SettingsScene::apply_local(const protocol::Settings& record) {
  // The revision stays as it was, so the service's reply can still replace this record, and a
  // second zoom press steps from the new size.
  record_ = record;
  if (view_)
    view_->update([&](SettingsView& v, SettingsView::Cx& vcx) {
      v.font_size_zoomed(record.terminal_font_size, vcx);
    });
}

bool SettingsScene::take_written(std::uint64_t generation, const protocol::Settings& record,
                                 std::uint64_t revision) {
  const bool changed = accept(generation, record, revision);
  // `changed` is false both for a stale reply and for an equal record. With 7 stored, a reply at 5
  // leaves 7 and stops here; an equal record at 8 still reaches the view, so its revision advances
  // too.
  const bool taken = generation_ == generation && revision_ == revision;
  if (taken && view_)
    view_->update(
        [&](SettingsView& v, SettingsView::Cx& vcx) { v.record_written(record, revision, vcx); });
  return changed;
}

void SettingsScene::activated(const std::string& cwd) {
  if (!view_ || !shown_) return;
  view_->update([&](SettingsView& v, SettingsView::Cx& vcx) {
    v.refresh_on_activate(vcx);
    v.set_cwd(cwd);
  });
}

void SettingsScene::phones_changed() {
  if (view_) view_->update([](SettingsView& v, SettingsView::Cx& vcx) { v.phones_changed(vcx); });
}

void SettingsScene::service_checked() {
  if (view_) view_->update([](SettingsView& v, SettingsView::Cx& vcx) { v.service_checked(vcx); });
}

void SettingsScene::service_restarted() {
  if (!view_ || !shown_) return;
  view_->update([](SettingsView& v, SettingsView::Cx& vcx) { v.refresh_permissions(vcx); });
}

void SettingsScene::focus_uninstalled() {
  if (view_)
    view_->update(
        [](SettingsView& v, SettingsView::Cx& vcx) { v.focus_uninstalled_integrations(vcx); });
}

void SettingsScene::set_nav_in_sidebar(bool sidebar_drawn) {
  const bool in_sidebar = sidebar_drawn && shown_;
  if (view_)
    view_->update(
        [&](SettingsView& v, SettingsView::Cx& vcx) { v.set_nav_in_sidebar(in_sidebar, vcx); });
}

std::optional<ui::Element> SettingsScene::sidebar(const theme::Palette& p, float width,
                                                  std::function<void()> back) const {
  if (!shown_ || !view_) return std::nullopt;
  return settings_sidebar(*view_, p, width, std::move(back));
}

void SettingsScene::take_catalogue(const std::vector<protocol::IntegrationConsent>& consents,
                                   const api::Launchers* launchers) {
  if (!view_) return;
  view_->update([&](SettingsView& v, SettingsView::Cx& vcx) {
    v.apply_consents(consents, vcx);
    if (launchers) v.apply_launchers(*launchers, vcx);
  });
}

}  // namespace tarv::app::settings
