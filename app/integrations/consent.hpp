#pragma once
// Switching an agent's status reporting on or off: the question asked
// before anything is sent, the consent the service is sent, and the rule
// that keeps the cards' switches in line with the consents the service
// reports: a consent counts only for the integration revision it names.

#include <string>
#include <vector>

#include "tarv/client/settings_texts.hpp"
#include "tarv/protocol/agent_status.hpp"
#include "tarv/protocol/integration.hpp"

namespace tarv::app::integrations {

struct ConsentPrompt {
  std::string message;
  std::string detail;
  protocol::ConsentParams params;
};

// The prompt and request that flip the card's switch, for the revision the
// card showed.
ConsentPrompt consent_prompt(const api::Integration& integration);

// The status text after the service answered a consent.
std::string consent_status(const protocol::ConsentChanged& changed);

// Each integration's `enabled` from the consent list: the first consent for
// the agent, enabled and for its current revision; an empty list turns
// every agent off.
// Puts a consent the service just confirmed in place of the one held for
// that agent (or adds it).
void remember_consent(std::vector<protocol::IntegrationConsent>& consents,
                      const protocol::ConsentChanged& changed);
void apply_consents(api::Integrations& integrations,
                    const std::vector<protocol::IntegrationConsent>& consents);

// The status text after a re-check's diagnosis.
std::string diagnosis_status(const protocol::Diagnosis& diagnosis);

}  // namespace tarv::app::integrations
