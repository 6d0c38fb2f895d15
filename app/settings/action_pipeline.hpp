#pragma once
// The rule every change of the settings scene follows: one action at a
// time, started only while the connection is ready, its result applied
// only for the same action number and the same connection generation.
// Nothing here calls the service; the view runs the call and asks this
// state whether it may start and whether its result still counts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarv::app::settings {

inline constexpr std::string_view not_connected_text =
    "后台尚未连接，当前没有发送操作；连接恢复后请刷新设置。";
inline constexpr std::string_view connection_changed_text =
    "连接已改变，结果未应用；请刷新并核对当前状态，未自动重复操作。";
inline constexpr std::string_view older_settings_text =
    "已收到较早的设置结果，保留当前值；可以刷新核对。";
inline constexpr std::string_view saved_text = "设置已保存。";
inline constexpr std::string_view refreshing_text = "正在刷新设置…";
inline constexpr std::string_view reload_failed_text =
    "设置尚未同步，请连接后台后刷新；保留当前显示与未保存输入。";

// The action a result belongs to: the connection it was sent on and its
// sequence number.
struct Ticket {
  std::uint64_t generation = 0;
  std::uint64_t seq = 0;
  friend bool operator==(const Ticket&, const Ticket&) = default;
};

enum class Finish : unsigned char {
  Apply,              // current action, same connection
  Superseded,         // a newer action or a new connection abandoned it
  ConnectionChanged,  // sent on a connection that is gone
};

struct ActionPipeline {
  bool busy = false;
  bool refreshing = false;
  std::uint64_t seq = 0;
  std::string progress_text;
  std::string status_text;

  // Claims the pipeline; nothing while another action runs, and the
  // not-connected text when the connection is not ready.
  std::optional<Ticket> begin(std::string_view progress, bool ready, std::uint64_t generation);
  // Releases the pipeline for the current action and tells whether its
  // result may be applied.
  Finish finish(Ticket ticket, std::uint64_t current_generation);
  // A new connection generation: the running action is dropped without
  // a word; its late result then meets a newer sequence number.
  void abandon();
  // The status line: progress while busy, the refresh note while a reload
  // runs, else the last outcome.
  std::string_view status_line() const;
};

// The newest-answer rule of reloads: a result applies only while no newer
// reload, action or connection came after it.
struct ReloadStamp {
  std::uint64_t generation = 0;
  std::uint64_t action_seq = 0;
  std::uint64_t reload_seq = 0;
  friend bool operator==(const ReloadStamp&, const ReloadStamp&) = default;
};

}  // namespace tarv::app::settings
