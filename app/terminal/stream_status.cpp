#include "terminal/stream_status.hpp"

#include "tarv/client/terminal_stream.hpp"
#include "tarv/json/json.hpp"

namespace tarv::app::terminal {

namespace {
bool contains(std::string_view text, std::string_view what) {
  return text.find(what) != std::string_view::npos;
}

// A direct path ends with its holder's socket: most often the holder went
// (killed, or its machine's memory ran out) before the service could say
// the run ended. That is a lost link, not a backlog.
bool lost_link(std::string_view reason) {
  return contains(reason, "relay_lost") || contains(reason, client::direct_path_closed_reason);
}
}  // namespace

AttachFailure attach_failure(std::string_view error) {
  if (contains(error, "no confirmed exit snapshot") ||
      contains(error, "no retained terminal snapshot"))
    return {"原运行已经结束，没有留下最后的画面。", true};
  return {"无法附着原运行：" + std::string(error), false};
}

std::string close_status(std::string_view reason, bool observe) {
  if (observe) return "进程已结束 · 终端只读";
  if (reason.empty()) return "终端连接已关闭；刷新后可重新连接原运行";
  if (lost_link(reason)) return "与终端的连接中断，正在重新接上同一个运行…";
  if (auto value = json::parse(reason); value && value->is_object()) {
    if (const json::Value* code = value->find("exit_code")) {
      if (!code->is_number()) return "进程已退出";
      const bool zero = (code->kind() == json::Kind::U64 && code->as_u64() == 0) ||
                        (code->kind() == json::Kind::I64 && code->as_i64() == 0) ||
                        (code->kind() == json::Kind::F64 && code->as_f64() == 0);
      if (zero) return "进程已退出";
      return "进程已退出（退出码 " + json::write(*code) + "）";
    }
    // A reason the service gives as a record is said in words, never shown
    // as the record itself.
    const json::Value* said = value->find("reason");
    if (said && said->is_string()) return close_status(said->as_string(), observe);
    return "终端连接已关闭；刷新后可重新连接原运行";
  }
  if (contains(reason, "resync_required")) return "终端输出积压，正在重建同一个运行的画面…";
  if (reason.front() == '{' || reason.front() == '[')
    return "终端连接已关闭；刷新后可重新连接原运行";
  return "终端连接已关闭：" + std::string(reason);
}

CloseRebuild close_rebuild(std::string_view reason, bool observe) {
  if (observe) return CloseRebuild::None;
  // A lost link is followed whatever becomes of the run: should it have
  // ended, its new view shows the final screen rather than the word that
  // it reconnects.
  if (lost_link(reason)) return CloseRebuild::Forced;
  if (contains(reason, "resync_required")) return CloseRebuild::WhileRunning;
  return CloseRebuild::None;
}

std::string ended_status(bool overflowed, bool observe) {
  if (overflowed) return "终端输出积压，正在重建同一个运行的画面…";
  if (observe) return "进程已结束 · 终端只读";
  return "终端数据流已中断；请重新连接并重建原终端";
}

}  // namespace tarv::app::terminal
