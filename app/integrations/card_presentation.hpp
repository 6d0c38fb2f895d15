#pragma once
// How far one agent is from reporting its task status, in the words of its
// settings card: a badge, one detail line and whether the card needs the
// user, from the service's integration record and the desktop's last agent
// check; and which boxes the card shows. Pure: both records are read only.

#include <string>
#include <vector>

#include "shell/readiness.hpp"
#include "tarv/client/settings_texts.hpp"

namespace tarv::app::integrations {

// The palette role a badge is drawn in.
enum class Tone : unsigned char { Faint, Muted, Warning, Success };

struct CardPresentation {
  std::string detail;
  std::string badge;
  Tone tone = Tone::Faint;
  bool attention = false;
  friend bool operator==(const CardPresentation&, const CardPresentation&) = default;
};

CardPresentation card_presentation(const api::Integration& integration,
                                   const readiness::AgentCheck* check, bool checking);

// What a card shows besides its header.
struct CardFlags {
  bool emphasised = false;
  bool install_command = false;
  bool login_command = false;
  bool pending_instructions = false;
  bool finished_instructions = false;
  bool path_problem = false;
  bool step_needed = false;
  friend bool operator==(const CardFlags&, const CardFlags&) = default;
};

CardFlags card_flags(const api::Integration& integration, const readiness::AgentCheck* check,
                     bool attention);

// The plug-in set-up steps the service's diagnosis lists, in order.
std::vector<std::string> instructions(const api::Integration& integration);

// The first check of the agent, none when the list has none.
const readiness::AgentCheck* check_for(const std::vector<readiness::AgentCheck>& checks,
                                       const std::string& provider_id);

}  // namespace tarv::app::integrations
