// The session search behind the desktop's palette: a scan of the kept
// index of unarchived sessions, every query term matched case-insensitively (Unicode
// case folding) against the title, the folder, the folder's workspace
// title, the launcher and the provider; and the live agent sessions whose
// metadata the agent integration refreshes.
#include <algorithm>
#include <string>
#include <vector>

#include "business_records.hpp"
#include "search_index.hpp"
#include "tarv/protocol/session_queries.hpp"
#include "tarv/repository/repository.hpp"

namespace tarv::repository {

using detail::Store;

namespace {

std::vector<std::string> terms_of(const std::string& query) {
  std::vector<std::string> terms;
  std::size_t i = 0;
  while (i < query.size()) {
    const auto start = query.find_first_not_of(" \t\r\n\f\v", i);
    if (start == std::string::npos) break;
    auto end = query.find_first_of(" \t\r\n\f\v", start);
    if (end == std::string::npos) end = query.size();
    terms.push_back(query.substr(start, end - start));
    i = end;
  }
  return terms;
}

}  // namespace

Result<json::Value> Repository::search_sessions(const json::Value& params) {
  auto request = json::from_value<protocol::SessionSearchParams>(params);
  if (!request) return detail::params_refusal(request.error());
  const std::string query = detail::folded(detail::trimmed_text(request->query));
  const std::uint64_t limit = std::clamp<std::uint64_t>(request->limit.value_or(25), 1, 64);

  Store& s = *store_;
  std::lock_guard lock(s.mutex);
  protocol::SessionSearchResult result;
  auto revision = detail::current_revision_locked(s.conn);
  if (!revision) return std::unexpected(revision.error());
  result.revision = *revision;
  const auto terms = terms_of(query);
  if (terms.empty()) return json::to_value(result);

  auto now = detail::generation_locked(s.conn);
  if (!now) return std::unexpected(now.error());
  if (auto r = s.search_view.refresh(s.conn, *now, s.row_changes.pending(detail::View::search)); !r)
    return std::unexpected(r.error());
  std::vector<std::string> matches;
  for (const auto& row : s.search_view.rows()) {
    if (request->cwd && row.path != *request->cwd) continue;
    const std::string* fields[] = {&row.title, &row.folded_path,
                                   &s.search_view.workspace_title(row.path), &row.launcher_id,
                                   &row.provider_id};
    const bool all = std::all_of(terms.begin(), terms.end(), [&](const std::string& term) {
      return std::any_of(std::begin(fields), std::end(fields),
                         [&](const std::string* f) { return f->find(term) != std::string::npos; });
    });
    if (all) matches.push_back(row.session_id);
  }
  result.total_matches = matches.size();
  if (matches.size() > limit) matches.resize(limit);
  for (const auto& id : matches) {
    auto session = detail::session_id_optional(s.conn, id);
    // A document that cannot be read is left out; it still counts.
    if (session && *session) result.sessions.push_back(std::move(**session));
  }
  return json::to_value(result);
}

Result<std::pair<std::uint64_t, std::int64_t>> Repository::metadata_version() {
  Store& s = *store_;
  std::lock_guard lock(s.mutex);
  auto revision = detail::current_revision_locked(s.conn);
  if (!revision) return std::unexpected(revision.error());
  // Triggers only grow; a request row goes only with its session, which
  // moves the revision.
  auto st = s.conn.prepare("SELECT CAST(total(trigger) AS INTEGER) FROM metadata_requests");
  if (!st) return std::unexpected(st.error());
  auto row = st->step();
  if (!row) return std::unexpected(row.error());
  const std::int64_t triggers = *row ? st->integer(0) : 0;
  return std::pair<std::uint64_t, std::int64_t>(*revision, triggers);
}

Result<std::vector<MetadataTarget>> Repository::metadata_targets() {
  Store& s = *store_;
  std::lock_guard lock(s.mutex);
  auto live = detail::live_sessions_locked(s.conn);
  if (!live) return std::unexpected(live.error());
  std::vector<MetadataTarget> out;
  for (const auto& session : *live) {
    const auto& d = session.details;
    if (!d.provider_id || !d.integration_enabled || !d.verified || d.archived) continue;
    if (!domain::is_live(session.phase) || !d.provider_session_id || !d.integration_revision)
      continue;
    auto agent = s.agent(*d.provider_id);
    if (!agent || !agent->reports_metadata) continue;
    std::int64_t trigger = 0;
    {
      auto st = s.conn.prepare("SELECT trigger FROM metadata_requests WHERE session_id=?1");
      if (!st) return std::unexpected(st.error());
      st->bind(1, session.session_id);
      auto row = st->step();
      if (!row) return std::unexpected(row.error());
      if (*row) trigger = st->integer(0);
    }
    if (trigger < 0) return fail("invalid_metadata_trigger");
    out.push_back(MetadataTarget{session.session_id, session.launch_id, session.cwd,
                                 session.executable, *d.provider_session_id,
                                 *d.integration_revision, trigger});
  }
  return out;
}

}  // namespace tarv::repository
