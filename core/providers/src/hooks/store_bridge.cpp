#include "tarv/providers/store_bridge.hpp"

#include "tarv/providers/agent.hpp"
#include "tarv/providers/catalog.hpp"
#include "tarv/providers/hook_config.hpp"
#include "tarv/providers/launch_preparation.hpp"
#include "tarv/providers/terminal_titles.hpp"

namespace tarv::providers {

void fill_store_environment(repository::Environment& env) {
  env.agent = [](std::string_view provider) -> std::optional<repository::AgentTraits> {
    const Agent* a = agent(provider);
    if (!a) return std::nullopt;
    repository::AgentTraits traits;
    traits.rules = a->identity_rules;
    traits.ctrl_c_interrupts = a->ctrl_c_may_cancel;
    traits.setup = integration_setup(a->id);
    traits.reports_metadata = a->reads_session_metadata;
    traits.parse_terminal_title = [id = a->id](std::string_view raw) {
      return parse_terminal_title(id, raw);
    };
    traits.assigned_identity = [id = a->id](const std::vector<std::string>& args) {
      return assigned_identity(id, args);
    };
    return traits;
  };
  env.permits = [](const domain::CanonicalEvent& event) { return permits(event); };
  env.launcher_catalog = [] { return catalog(); };
}

Result<void> RepositoryEventStore::record_undelivered(std::string_view provider,
                                                      std::string_view reason, std::int64_t at_ms) {
  if (auto r = repo_->record_undelivered(provider, reason, at_ms); !r)
    return fail(r.error().message());
  return {};
}

Result<EventReceipt> RepositoryEventStore::ingest_event_quiet(const domain::CanonicalEvent& event,
                                                              bool backlog) {
  auto r = repo_->ingest_event_quiet(event, backlog);
  if (!r) return fail(r.error().message());
  return EventReceipt{r->consumed};
}

std::vector<Result<EventReceipt>> RepositoryEventStore::ingest_events_quiet(
    std::span<const Offer> offers) {
  std::vector<repository::EventOffer> batch;
  batch.reserve(offers.size());
  for (const auto& o : offers) batch.push_back({o.event, o.backlog});
  std::vector<Result<EventReceipt>> out;
  out.reserve(offers.size());
  for (auto& r : repo_->ingest_events_quiet(batch)) {
    if (r)
      out.emplace_back(EventReceipt{r->consumed});
    else
      out.emplace_back(fail(r.error().message()));
  }
  return out;
}

}  // namespace tarv::providers
