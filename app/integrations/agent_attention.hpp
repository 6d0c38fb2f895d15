#pragma once
// Which agents still want the user's attention: the ones allowed to
// report their status but not yet proven to (the count the settings
// navigation shows), and whether a window activation should ask the
// service to check the agent programs again. Pure.

#include <cstddef>

#include "shell/readiness.hpp"
#include "tarv/client/settings_texts.hpp"

namespace tarv::app::integrations {

// Installed and allowed, but neither ready nor verified.
bool pending(const api::Integration& integration);
std::size_t pending_count(const api::Integrations& integrations);

// Not installed, or installed and allowed but not yet ready nor verified:
// the user may have fixed it outside the window.
bool needs_check(const api::Integration& integration);

// Whether an activation of the window asks for a new agent check: no
// finished answer yet, an answer marked stale, an agent program missing,
// signed out or with a search-path problem, or an integration that needs a
// check. (The check itself still waits for a running one and for the last
// to be 5 seconds old.)
bool check_due_on_activation(const readiness::Readiness* readiness,
                             const api::Integrations& integrations);

}  // namespace tarv::app::integrations
