#pragma once
// The notice bar: the window's one line of feedback (its status text)
// floating over the bottom of the main column, with a tone mark and the
// follow-up actions that fit the text. Nothing is drawn for an empty text.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "sidebar/status_vocabulary.hpp"
#include "tarv/ui/element.hpp"

namespace tarv::app::window {

struct NoticeInputs {
  std::string text;
  // The tone the window set together with a text; it applies only while
  // that text is still the one shown.
  std::optional<std::pair<std::string, status::NoticeTone>> explicit_tone;
  // The undo of the last archive is on offer (`operations::undo_offered`
  // of the held offer and this text): the window decides it, the bar only
  // shows the button.
  bool undo_offered = false;
  bool receipt_offered = false;     // a last request id exists and its outcome is unconfirmed
  bool core_needs_restart = false;  // the last service status: outdated image or stale holders
  bool agent_restartable = false;   // the selected run is a live agent, not archived
  bool reconnect_offered = false;   // no working connection and no attempt in flight
  bool status_bar_shown = false;
  bool dragging = false;
};

struct NoticeOffers {
  bool folder_permission = false;
  bool permissions = false;
  bool restart_core = false;
  bool restart_agent = false;
  bool undo = false;
  bool receipt = false;
  bool reconnect = false;
  friend bool operator==(const NoticeOffers&, const NoticeOffers&) = default;
};

struct NoticeActions {
  std::function<void()> show_permissions;
  std::function<void()> restart_core;
  std::function<void()> restart_agent;
  std::function<void()> undo;
  std::function<void()> check_receipt;
  std::function<void()> reconnect;
  std::function<void()> dismiss;
};

// The folder-permission sentence the bar recognises, exactly.
std::string_view folder_permission_text();
status::NoticeTone notice_tone(const NoticeInputs& in);
NoticeOffers notice_offers(const NoticeInputs& in);

// Element ids: "window-notice-bar" (the popover), "status-line" (its
// text), "notice-system-permissions", "notice-restart-core",
// "notice-restart-agent", "notice-undo", "receipt", "reconnect",
// "notice-dismiss".
std::optional<ui::Element> notice_bar(const NoticeInputs& in, std::uint8_t scheme,
                                      const NoticeActions& actions);

}  // namespace tarv::app::window
