/*
 * Turns the window's state into three refresh flags, with no side effects; settings is decided
 * first because it rules out readiness.
 */
#include "shell/activation_refresh.hpp"

namespace tarv::app::activation {

namespace {

bool worth_asking_again(const std::optional<protocol::CoreStatusResult>* status) {
  // The pointer may be null and its optional empty; both mean no report.
  if (!status || !*status) return false;
  const auto& s = **status;
  return s.image_health == "stale" || s.image_health == "severed" || s.stale_holders > 0;
}

}  // namespace

Refresh on_activation(const Inputs& in) {
  Refresh out;
  out.settings = in.settings_shown && in.settings_view;
  out.readiness = !out.settings && !in.archive_shown && !in.session_selected && in.ready;
  out.service_health = !in.settings_shown && in.ready &&
                       (worth_asking_again(in.core_status) || in.status_asks_for_access);
  return out;
}

}  // namespace tarv::app::activation
