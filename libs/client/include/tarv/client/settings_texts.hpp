#pragma once
// The settings window's words: user input turned into validated request
// records, and service errors, delivery failures, permission states and
// integration states turned into Simplified Chinese texts. All pure: they
// read their arguments and never call the service.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/client/error.hpp"
#include "tarv/json/value.hpp"
#include "tarv/protocol/integration.hpp"
#include "tarv/protocol/launcher.hpp"
#include "tarv/protocol/permissions.hpp"
#include "tarv/protocol/refusal.hpp"

namespace tarv::api {

// {"external_editor": null} or {"external_editor": {"executable", "args"}};
// `args_text` is a JSON list of texts.
client::Result<json::Value> editor_settings_patch(std::string_view executable,
                                                  std::string_view args_text);

client::Result<protocol::LauncherUpsertParams> launcher_settings_request(
    std::string id, std::string_view title, std::string_view executable, std::string_view args_text,
    bool visible);

protocol::ConsentParams integration_consent_request(std::string_view provider_id,
                                                    std::string_view revision, bool enabled);

// Advice for an error message or code.
std::string settings_error_message(std::string_view text);
// The text shown for a failed settings action.
std::string settings_action_error(const client::Error& error);
// The refusal a service error carries, if any.
std::optional<protocol::Refusal> refusal(const client::Error& error);

std::string notification_failure_summary(const protocol::DeliveryFailure& failure);
std::string notification_permission_summary(const protocol::Permission& permission);

// The desktop's record of one agent integration: the protocol record with
// the three texts of its settings card.
struct Integration : protocol::Integration {
  Integration() = default;
  explicit Integration(protocol::Integration record) : protocol::Integration(std::move(record)) {}

  // The title, or the provider id when the title is empty.
  std::string display_name() const;
  std::string plugin_status() const;
  std::vector<std::string> warnings() const;
  std::string vezu_step() const;
  // For a hook-file agent whose hooks are written: the files the service
  // changed, then the backups it kept of them (or that it had none to
  // keep), paths under the home folder written with "~".
  std::vector<std::string> file_lines() const;
};

using Integrations = std::vector<Integration>;

}  // namespace tarv::api
