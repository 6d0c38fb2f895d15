#include "settings/settings_scene.hpp"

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
  revision_ = revision;
  if (record_ == record) return false;
  record_ = record;
  return true;
}

void SettingsScene::activated(const std::string& cwd) {
  if (!view_ || !shown_) return;
  view_->update([&](SettingsView& v, SettingsView::Cx& vcx) {
    v.refresh_on_activate(vcx);
    v.set_cwd(cwd);
  });
}

}  // namespace tarv::app::settings
