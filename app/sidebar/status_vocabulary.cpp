/*
 * Turns session and notice state into what the sidebar shows: a tone for a notice text, a guidance
 * sentence, and the small marks beside a session. Colours come from the scheme's palette;
 * status_dot asks tone_colour and then draws an empty box, a filled dot or a spinner, which
 * status_lane centres in a fixed width. Drawing takes the time as an argument and reads no clock
 * of its own. Only read_locally changes its caller's data.
 */
#include "sidebar/status_vocabulary.hpp"

#include <chrono>
#include <cmath>
#include <numbers>
#include <string>

#include "tarv/domain/launch_phase.hpp"
#include "tarv/ui/paint.hpp"
#include "widgets/palette.hpp"

namespace tarv::app::status {

namespace {

// Searches from the front again after each removal, so a phrase that closes up around a removed
// one goes too. The phrase must not be empty: find would keep returning 0 and the loop would never
// end.
void erase_all(std::string& text, std::string_view phrase) {
  for (auto at = text.find(phrase); at != std::string::npos; at = text.find(phrase))
    text.erase(at, phrase.size());
}

}  // namespace

NoticeTone notice(std::string_view text) {
  // Progress is decided first, so a running step that mentions a failure word still reads as
  // progress.
  if (text.starts_with("正在") || text.ends_with("…")) return NoticeTone::Progress;
  std::string rest(text);
  // These reassuring phrases contain the warning words 不会 and 没有, so they are cut from a copy
  // before the scan. "已恢复，不会重发旧输入" leaves "已恢复，" and counts as Success.
  for (std::string_view p : {"不会重发旧输入", "不会新建 CLI 或重发输入", "没有自动按回车"})
    erase_all(rest, p);
  for (std::string_view w :
       {"失败", "无法", "未确认", "中断", "错误", "拒绝", "不足", "未检测", "请先", "没有", "不会",
        "未能", "已不在", "尚未", "超时", "未完整", "暂未"})
    if (rest.find(w) != std::string::npos) return NoticeTone::Warning;
  return NoticeTone::Success;
}

// The first matching check wins, and nullopt means there is nothing to explain. The views returned
// point at string literals, so they outlive the session.
std::optional<std::string_view> status_guidance(const protocol::Session& s, bool synced) {
  if (!synced) return std::nullopt;
  if (!s.details.provider_id)
    return "普通终端或自定义命令没有 AI 进度提醒，这里仅显示进程是否在运行。";
  // An ended run has nothing in progress to report on: saying that its
  // agent runs, or that a message syncs its state, would be wrong.
  if (domain::is_ended(s.phase)) {
    if (!s.details.integration_enabled)
      return "AI 助手已不在运行；这个会话开启前还没打开进度提醒，请先在「设置 › AI "
             "助手」开启后新建会话。";
    return "AI 助手已不在运行，这里不再同步进度；恢复会话后会重新同步。";
  }
  if (!s.details.integration_enabled)
    return "AI 助手正在运行，但这个会话开启前还没打开进度提醒；请先在「设置 › AI "
           "助手」开启后新建会话。";
  // Comes before the verified check, so a resumed conversation without a first message gets this
  // sentence even when it is verified.
  if (display::awaiting_first_message(s))
    return "已接上原对话。向助手发出第一条消息后，这里会自动同步进度和提醒。";
  if (s.details.verified) {
    if (s.agent_state == domain::AgentState::Unknown)
      return "进度提醒已就绪，等待 AI 助手开始新的一轮对话。";
    if (s.agent_state == domain::AgentState::Unconfirmed)
      return "超过 30 分钟没有收到新动态，可能已经停止（例如按了 "
             "Esc）；暂不标为完成也不打扰，有新动静会自动更新。";
    return std::nullopt;
  }
  if (s.details.recovery_reason == "official_identity_conflict")
    return "收到了来自不同对话标识的官方事件，已暂停自动恢复核实；实时运行状态仍会自动同步。";
  return "进度提醒已开启，向助手发送消息后会同步状态；不会靠猜测终端文字来假报完成。";
}

std::optional<std::uint32_t> tone_colour(protocol::Tone tone, std::uint8_t scheme) {
  const auto& c = theme::palette(scheme);
  switch (tone) {
    case protocol::Tone::Working: return c.working;
    case protocol::Tone::Attention: return c.warning;
    case protocol::Tone::Done: return c.success;
    case protocol::Tone::Failed: return c.failure;
    default: return std::nullopt;
  }
}

// A frame lasts 125 ms and eight make one turn a second: 1130 / 125 is 9, and 9 % 8 gives frame 1.
// The remainder is taken before the cast, so a large time does not overflow int.
int spinner_frame(std::int64_t now) { return now <= 0 ? 0 : static_cast<int>((now / 125) % 8); }

ui::Element status_dot(protocol::Tone tone, std::uint8_t scheme, std::int64_t now) {
  auto colour = tone_colour(tone, scheme);
  // A tone without a colour still takes the dot's 8 px, so the row keeps its layout.
  if (!colour) return ui::div().w(ui::px(8)).h(ui::px(8)).flex_shrink_0();
  if (tone != protocol::Tone::Working)
    return ui::div().w(ui::px(8)).h(ui::px(8)).flex_shrink_0().rounded(9999).bg(ui::rgb(*colour));
  const int frame = spinner_frame(now);
  const auto rgba = ui::rgb(*colour);
  return ui::canvas(nullptr,
                    [frame, rgba](ui::Bounds b, ui::PaintContext& p, ui::Window&) {
                      const float cx = b.x + b.width / 2;
                      const float cy = b.y + b.height / 2;
                      // Half of the 1.5 px stroke is taken off, so the ring stays inside its box:
                      // 10 px wide gives a radius of 4.25.
                      const float r = b.width / 2 - 0.75f;
                      auto arc = [&](float start, float span, int segments) {
                        ui::PathBuilder path;
                        for (int i = 0; i <= segments; ++i) {
                          float a =
                              start + span * static_cast<float>(i) / static_cast<float>(segments);
                          ui::Point pt{cx + r * std::cos(a), cy + r * std::sin(a)};
                          if (i == 0)
                            path.move_to(pt);
                          else
                            path.line_to(pt);
                        }
                        return path;
                      };
                      constexpr float pi = std::numbers::pi_v<float>;
                      p.path(arc(0, 2 * pi, 32), rgba.fade(0.28f), 1.5f);
                      // A third of a turn over the faint ring. Frame 0 starts at -pi/2, the top;
                      // frame 2 starts at 0, the right.
                      p.path(arc(static_cast<float>(frame) * 2 * pi / 8 - pi / 2, 2 * pi / 3, 12),
                             rgba, 1.5f);
                    })
      .w(ui::px(10))
      .h(ui::px(10))
      .flex_shrink_0();
}

ui::Element ended_mark(std::uint8_t scheme) {
  const auto& c = theme::palette(scheme);
  return ui::div().w(ui::px(7)).h(ui::px(7)).flex_shrink_0().rounded(9999).border(1).border_color(
      ui::rgb(c.text_muted));
}

// The lane is 16 px wide for the 8 px dot and the 10 px spinner alike, so what stands beside it
// does not shift when the tone changes.
ui::Element status_lane(protocol::Tone tone, std::uint8_t scheme, std::int64_t now) {
  return ui::div()
      .w(ui::px(16))
      .flex_shrink_0()
      .flex_row()
      .justify_center()
      .items_center()
      .child(status_dot(tone, scheme, now));
}

void read_locally(std::span<protocol::Session> sessions, std::string_view launch_id,
                  std::uint64_t turn_sequence) {
  // The turn must match as well as the run: reading turn 4 leaves the mark alone once turn 5 holds
  // the attention.
  for (auto& s : sessions)
    if (s.launch_id == launch_id && s.details.attention &&
        s.details.attention->turn_token.sequence == turn_sequence)
      s.details.unread = false;
}

std::int64_t now_ms() {
  auto d = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

}  // namespace tarv::app::status
