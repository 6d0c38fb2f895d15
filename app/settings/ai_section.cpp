// The "AI 助手" section: one card per agent integration the service
// reports, installed agents first, each combining the service's record with
// the desktop's last agent check; and the actions behind the cards. Nothing
// here runs a command: install and login commands go to a new shell, typed
// in for the user to review.

#include <fmt/format.h>

#include <algorithm>

#include "icons/icons.hpp"
#include "integrations/consent.hpp"
#include "integrations/reviewable_command.hpp"
#include "settings/layout.hpp"
#include "settings/option_controls.hpp"
#include "settings/run_action.hpp"
#include "tarv/protocol/paths.hpp"
#include "tarv/text/white_space.hpp"
#include "widgets/buttons.hpp"

namespace tarv::app::settings {

namespace {

using integrations::Tone;

// The colour is a packed RGB value from the palette; the text is taken by value so that callers
// can move a finished string in.
ui::Element line(std::string text, std::uint32_t colour) {
  return ui::div()
      .text_size(ui::px(12))
      .line_height(ui::px(18))
      .text_color(ui::rgb(colour))
      .child(ui::text(std::move(text)));
}

// A row whose first cell takes the width the buttons after it leave.
ui::Element lead_row(ui::Element lead) {
  // The zero minimum width lets the lead shrink below its text's natural width. Without it a long
  // command would push the buttons out instead of ending in an ellipsis.
  return ui::div()
      .flex_row()
      .items_center()
      .gap(ui::rems(0.5f))
      .child(std::move(lead).flex_grow(1).min_w(ui::px(0)));
}

// Returns the box still open: callers append their rows, and some give it an id.
ui::Element panel(const theme::Palette& p) {
  return ui::div()
      .flex_col()
      .flex_shrink_0()
      .rounded(6)
      .bg(ui::rgb(p.base_fill))
      .p(ui::rems(0.5f))
      .gap(ui::rems(0.25f));
}

}  // namespace

// Keeps the list as well as applying it: consents_ has no value until a list was stored, and
// toggle_consent patches a single answer into it only when it has one.
void SettingsView::apply_consents(std::vector<protocol::IntegrationConsent> consents, Cx& cx) {
  consents_ = std::move(consents);
  // Reads the stored member, because the parameter has just been moved from.
  integrations::apply_consents(integrations_, *consents_);
  cx.notify();
}

void SettingsView::focus_uninstalled_integrations(Cx& cx) {
  // Set before the two calls below, so that both already run with the flag on.
  focus_uninstalled_ = true;
  show_section(0, cx);
  reload(cx);
}

// The integration is the record the card was drawn from, so the prompt and the parameters describe
// the state the user saw when pressing the switch. Both come from one consent_prompt call and
// belong together.
void SettingsView::toggle_consent(const api::Integration& integration, Cx& cx) {
  auto ask = integrations::consent_prompt(integration);
  ui::Prompt prompt;
  prompt.message = std::move(ask.message);
  prompt.detail = std::move(ask.detail);
  confirm_action<client::IntegrationEnable>(
      std::move(prompt), "正在更新任务状态…", std::move(ask.params),
      [](SettingsView& v, protocol::ConsentChanged changed, Cx& cx) {
        v.pipeline_.status_text = integrations::consent_status(changed);
        // The window's consents come with its next snapshot; until then
        // the answer just received is the newest word on this agent.
        if (v.consents_) integrations::remember_consent(*v.consents_, changed);
        // The patched consent covers this one agent; the reload brings the cards in line with the
        // service.
        v.reload(cx);
      },
      cx);
}

// Runs the desktop's agent check, which is given no provider and so is not limited to this card.
// With diagnose set it also asks the service about this one provider; the card passes whether the
// agent's CLI is installed.
void SettingsView::recheck_integration(std::string provider_id, bool diagnose, Cx& cx) {
  // Tested before run_check, so that a press during another action does nothing at all rather than
  // starting a check without its diagnosis.
  if (pipeline_.busy || !connected()) return;
  readiness::run_check(client_, true, cx.app());
  if (!diagnose) {
    // This path never claims the pipeline, so it writes the status text itself and must notify.
    pipeline_.status_text = std::string(checking_agents_text);
    cx.notify();
    return;
  }
  run_action<client::IntegrationDiagnose>(
      "正在检查 Agent 接入…", protocol::DiagnoseParams{std::move(provider_id), cwd_}, std::nullopt,
      [](SettingsView& v, protocol::Diagnosis d, Cx& cx) {
        v.detail_text_ = protocol::display_text(d);
        // A new diagnosis starts folded, even if the user had the previous one open. ai_body
        // offers the button that unfolds it once the text is not empty.
        v.detail_open_ = false;
        v.pipeline_.status_text = integrations::diagnosis_status(d);
        v.reload(cx);
      },
      cx);
}

// Hands the command over as an event and does not wait for an outcome. The text goes through
// reviewable_command first, whereas the copy button of command_box takes the command as it stands.
void SettingsView::type_in_shell(std::string title, std::string command, Cx& cx) {
  cx.emit(SettingsEvent{TypeInShell{std::move(title), integrations::reviewable_command(command)}});
}

// The list holds an id at most once, since both places that add one search first; erasing a single
// entry is therefore enough to fold a card. A card whose CLI path is being edited stays open
// whatever this list says.
void SettingsView::toggle_integration_details(const std::string& provider_id, Cx& cx) {
  auto at = std::find(expanded_integrations_.begin(), expanded_integrations_.end(), provider_id);
  if (at == expanded_integrations_.end())
    expanded_integrations_.push_back(provider_id);
  else
    expanded_integrations_.erase(at);
  cx.notify();
}

// All cards share one input and one cli_path_agent_, so only one path can be edited at a time.
// Starting on a second agent replaces the text typed for the first.
void SettingsView::edit_cli_path(const readiness::AgentCheck& check, Cx& cx) {
  if (pipeline_.busy) return;
  // Opens the card so that it is still unfolded after the edit ends. A second entry for the same
  // id would make the next press on the fold button appear to do nothing.
  if (std::find(expanded_integrations_.begin(), expanded_integrations_.end(), check.provider_id) ==
      expanded_integrations_.end())
    expanded_integrations_.push_back(check.provider_id);
  // An agent without a path of its own starts from an empty field, which also clears what an
  // earlier edit left there.
  cli_path_input_.update([&](input::TextInput& t, input::TextInput::Cx& icx) {
    t.set_text(check.cli_path.value_or(""), icx);
  });
  cli_path_agent_ = check.provider_id;
  cx.notify();
}

// Leaves the typed text in the input and the card unfolded; the next edit_cli_path overwrites the
// text.
void SettingsView::cancel_cli_path(Cx& cx) {
  cli_path_agent_.reset();
  cx.notify();
}

void SettingsView::save_cli_path(Cx& cx) {
  // Without an agent being edited there is no id to save for, and the dereference below needs one.
  if (!cli_path_agent_) return;
  // Trimming makes a field of blanks count as empty: "  /opt/x  " is sent as "/opt/x", while "   "
  // becomes "" and so returns the agent to automatic lookup.
  set_cli_path(*cli_path_agent_, text::trim_white_space(cli_path_input_.read().text()), cx);
}

// Serves both the save button and the button that returns to automatic lookup. An empty path is
// sent as no value, never as an empty string. The path is copied into the parameters, so the
// caller's view need not outlive this call.
void SettingsView::set_cli_path(std::string provider_id, std::string_view path, Cx& cx) {
  protocol::CliPathParams params{std::move(provider_id),
                                 path.empty() ? std::nullopt : std::optional(std::string(path))};
  run_action<client::LauncherCliPath>(
      "正在保存 CLI 路径…", std::move(params), api::request_id(),
      [](SettingsView& v, protocol::LauncherChanged changed, Cx& cx) {
        // After a save the editor closes here, with the answer, not at the press; until then the
        // typed path stays in view.
        v.cli_path_agent_.reset();
        // The wording follows the path the service reports back, not the one that was sent.
        v.pipeline_.status_text = changed.launcher.cli_path
                                      ? "CLI 路径已保存，新建会话起使用它；正在重新检查。"
                                      : "已改回自动查找；正在重新检查。";
        // The last check was made with the former path, so its result says nothing about the new
        // one.
        readiness::run_check(v.client_, true, cx.app());
        v.reload(cx);
      },
      cx);
}

// Draws the input with save and cancel while this agent is being edited, else the current path
// with its buttons. The recheck button is built by the caller, who passes nothing when the card
// should not show one here.
ui::Element SettingsView::cli_path_row(const theme::Palette& p, const readiness::AgentCheck& check,
                                       std::optional<ui::Element> recheck, Cx& cx) {
  const bool on = enabled();
  auto self = cx.weak_entity();
  const auto& id = check.provider_id;
  auto row = ui::div().flex_row().items_center().gap(ui::rems(0.5f));
  // An empty cli_path_agent_ equals no id, so without an edit in progress each card takes the
  // second form.
  if (cli_path_agent_ == id) {
    row =
        std::move(row)
            .child(ui::div().flex_grow(1).min_w(ui::px(0)).child(ui::cached_view(cli_path_input_)))
            .child(control(
                p, "保存", "cli-path-save-" + id, on, false,
                [self] { self.update([](SettingsView& v, Cx& cx) { v.save_cli_path(cx); }); }))
            .child(control(p, "取消", "cli-path-cancel-" + id, true, false, [self] {
              self.update([](SettingsView& v, Cx& cx) { v.cancel_cli_path(cx); });
            }));
  } else {
    row = std::move(row)
              .child(ui::div()
                         .flex_grow(1)
                         .min_w(ui::px(0))
                         .text_size(ui::px(12))
                         .text_color(ui::rgb(p.text_muted))
                         .whitespace_nowrap()
                         .text_ellipsis()
                         .child(ui::text(check.cli_path
                                             ? fmt::format("用你指定的路径：{}", *check.cli_path)
                                             : std::string("路径：自动查找"))))
              .child(control(p, check.cli_path ? "修改路径…" : "指定路径…", "cli-path-edit-" + id,
                             on, false, [self, check] {
                               // The closure owns a copy of the check, since the reference is only
                               // good for this drawing pass and the press comes later.
                               self.update(
                                   [&](SettingsView& v, Cx& cx) { v.edit_cli_path(check, cx); });
                             }));
    // Offered only when there is a path to drop.
    if (check.cli_path)
      row = std::move(row).child(
          control(p, "改回自动查找", "cli-path-clear-" + id, on, false, [self, id] {
            // The empty path is what set_cli_path turns into "no value".
            self.update([&](SettingsView& v, Cx& cx) { v.set_cli_path(id, "", cx); });
          }));
  }
  if (recheck) row = std::move(row).child(std::move(*recheck));
  return row;
}

// Kind becomes part of the button ids, so the install and login boxes of one agent stay distinct.
// In run, the first string is the title of the new shell and the second the button's caption;
// without run the box only offers copying.
ui::Element SettingsView::command_box(const theme::Palette& p, const std::string& provider_id,
                                      std::string_view kind,
                                      std::optional<std::pair<std::string, std::string>> run,
                                      bool run_enabled, const std::string& command,
                                      std::optional<std::string> note, Cx& cx) {
  auto self = cx.weak_entity();
  // Only the displayed text is shortened by tilde; the run and copy buttons below carry the full
  // command.
  auto row = lead_row(ui::div()
                          .font_family("Menlo")
                          .text_size(ui::px(12))
                          .whitespace_nowrap()
                          .text_ellipsis()
                          .child(ui::text(protocol::tilde(command))));
  if (run) {
    row = std::move(row).child(control(
        p, run->second, fmt::format("cli-run-{}-{}", kind, provider_id), run_enabled, true,
        [self, title = run->first, command] {
          self.update([&](SettingsView& v, Cx& cx) { v.type_in_shell(title, command, cx); });
        }));
  }
  // Always enabled, because copying needs neither the connection nor a free pipeline.
  row = std::move(row).child(control(
      p, "复制", fmt::format("cli-copy-{}-{}", kind, provider_id), true, false, [self, command] {
        self.update([&](SettingsView& v, Cx& cx) {
          cx.app().write_to_clipboard(command);
          v.pipeline_.status_text = "命令已复制；在终端里核对后再运行。";
          cx.notify();
        });
      }));
  auto box = panel(p).child(std::move(row));
  if (note) box = std::move(box).child(line(std::move(*note), p.text_muted));
  return box;
}

// Shows the steps to carry out inside the agent's own terminal, with one button that copies them
// together.
ui::Element SettingsView::instructions_box(const theme::Palette& p,
                                           const api::Integration& integration,
                                           const std::vector<std::string>& lines, Cx& cx) {
  std::string copy;
  // The newline goes before each line but the first, so the copy has none at its end: "/a" and
  // "/b" become "/a\n/b", and pasting does not submit the last line by itself.
  for (const auto& l : lines) copy += (copy.empty() ? "" : "\n") + l;
  const auto name = integration.display_name();
  auto header = lead_row(ui::div()
                             .text_size(ui::px(12))
                             .text_color(ui::rgb(p.text_secondary))
                             .child(ui::text(fmt::format("在 {} 终端中完成配置", name))));
  // With nothing to copy, the box keeps its heading but gets no button.
  if (!copy.empty()) {
    auto self = cx.weak_entity();
    header = std::move(header).child(
        control(p, "复制指令", "copy-instructions-" + integration.provider_id, !pipeline_.busy,
                false, [self, copy] {
                  self.update([&](SettingsView& v, Cx& cx) {
                    cx.app().write_to_clipboard(copy);
                    v.pipeline_.status_text = "操作指令已复制；请在 Agent 终端内核对后执行。";
                    cx.notify();
                  });
                }));
  }
  auto box = panel(p).child(std::move(header));
  // Decides whether the lines are shown word for word. An integration with no setup value matches
  // neither kind and counts as not verbatim.
  const bool verbatim = integration.setup == protocol::IntegrationSetup::Hooks ||
                        integration.setup == protocol::IntegrationSetup::LaunchExtension;
  for (const auto& l : lines) {
    // Otherwise only lines starting with a slash are shown as they are, and any other line is
    // replaced by the fixed sentence. The copied text is not affected: it was joined from the
    // original lines above.
    auto shown = verbatim || l.starts_with("/")
                     ? l
                     : fmt::format("随后在 {} 中核对并信任 TARV-vezu 插件，再执行 /reload。", name);
    box = std::move(box).child(
        ui::div().font_family("Menlo").text_size(ui::px(12)).child(ui::text(std::move(shown))));
  }
  return box;
}

// Builds one card from top to bottom: header, notes and boxes that need attention, then the
// details if unfolded. The check is null when the last agent check has no entry for this provider,
// so the card must also work from the service's record alone.
ui::Element SettingsView::integration_card(const theme::Palette& p, const api::Integration& i,
                                           const readiness::AgentCheck* check, bool checking,
                                           bool can_act, Cx& cx) {
  const auto shown = integrations::card_presentation(i, check, checking);
  // The branches on install_command, path_problem and login_command dereference the check without
  // testing it. Whoever changes card_flags must keep these three unset when the check is null.
  const auto flags = integrations::card_flags(i, check, shown.attention);
  const auto name = i.display_name();
  const bool editing = cli_path_agent_ == i.provider_id;
  // An edit in progress forces the card open, because the input sits in the details and would
  // otherwise vanish while cli_path_agent_ still names this agent.
  const bool expanded =
      editing || std::find(expanded_integrations_.begin(), expanded_integrations_.end(),
                           i.provider_id) != expanded_integrations_.end();
  // Blocked while a check runs, as its answer is already on the way; the label changes along with
  // it.
  const bool recheck_on = can_act && !checking;
  const std::string recheck_label = checking ? "检查中…" : "重新检查";
  auto self = cx.weak_entity();
  // Takes the id from the caller because the button has two possible places. At most one is drawn
  // per card: in the header when the card is emphasised, else in the details.
  auto recheck = [&](std::string id) {
    return control(
        p, recheck_label, std::move(id), recheck_on, false,
        [self, agent = i.provider_id, diagnose = i.cli_installed] {
          self.update([&](SettingsView& v, Cx& cx) { v.recheck_integration(agent, diagnose, cx); });
        });
  };

  auto title =
      ui::div()
          .flex_row()
          .items_center()
          .gap(ui::rems(0.5f))
          .child(ui::div()
                     .text_size(ui::px(14))
                     .font_weight(600)
                     .text_color(ui::rgb(i.cli_installed ? p.text_primary : p.text_secondary))
                     .child(ui::text(name)))
          .child(ui::pill(shown.badge, tone_colour(p, shown.tone)));
  auto header =
      ui::div()
          .flex_row()
          .items_center()
          .gap(ui::rems(0.75f))
          .child(ui::div()
                     .flex_shrink_0()
                     .text_color(ui::rgb(i.cli_installed ? p.text_secondary : p.text_muted))
                     .child(icons::launcher_glyph(cx.app(), i.provider_id, 16)))
          .child(ui::div()
                     .flex_col()
                     .flex_grow(1)
                     .min_w(ui::px(0))
                     .gap(ui::px(2))
                     .child(std::move(title))
                     .child(ui::div()
                                .id("integration-detail-" + i.provider_id)
                                .text_size(ui::px(12))
                                .whitespace_nowrap()
                                .text_ellipsis()
                                .text_color(ui::rgb(flags.path_problem ? p.warning : p.text_muted))
                                .child(ui::text(shown.detail))));
  // The shell's title falls back to the provider id when the check carries no title. Title and
  // command are copied into the closure, which outlives this drawing pass.
  if (flags.install_command)
    header = std::move(header).child(control(
        p, "在终端里安装…", "cli-install-" + i.provider_id, can_act, false,
        [self,
         title = fmt::format("安装 {}", check->title.empty() ? check->provider_id : check->title),
         command = check->install_command] {
          self.update([&](SettingsView& v, Cx& cx) { v.type_in_shell(title, command, cx); });
        }));
  if (flags.emphasised) header = std::move(header).child(recheck("recheck-" + i.provider_id));
  header = std::move(header).child(control(
      p, expanded ? "收起" : "详情", "integration-details-" + i.provider_id, true, false,
      [self, agent = i.provider_id] {
        self.update([&](SettingsView& v, Cx& cx) { v.toggle_integration_details(agent, cx); });
      }));
  // Without the CLI there is no switch. The position shown is the record's enabled value, so a
  // press does not move it; that takes a changed record after toggle_consent.
  if (i.cli_installed)
    header = std::move(header).child(switch_control(
        p, "status-" + i.provider_id, fmt::format("{} 任务状态提醒", name), i.enabled, can_act,
        [self, record = i] {
          // The record was captured by copy, so a reload that replaces integrations_ cannot leave
          // the closure with a dangling reference.
          self.update([&](SettingsView& v, Cx& cx) { v.toggle_consent(record, cx); });
        }));

  auto body = ui::div()
                  .id("integration-" + i.provider_id)
                  .flex_col()
                  .p_y(ui::px(12))
                  .p_x(ui::rems(1))
                  .gap(ui::rems(0.5f))
                  .child(std::move(header));
  if (i.cli_installed && check && check->version_note)
    body = std::move(body).child(line(*check->version_note, p.text_muted));
  if (flags.path_problem)
    body = std::move(body).child(panel(p).child(cli_path_row(p, *check, std::nullopt, cx)));
  // No run pair here, since the header already has the install button; this box shows the command
  // and lets the user copy it.
  if (!i.cli_installed && flags.install_command)
    body = std::move(body).child(command_box(
        p, i.provider_id, "install", std::nullopt, false, check->install_command,
        "命令会预填到新终端，确认后按回车运行；装完回来点「重新检查」或切回窗口会自动生效。", cx));
  // Unlike the install box this one carries its own run button, as the header has none for signing
  // in.
  if (i.cli_installed && flags.login_command)
    body = std::move(body).child(command_box(
        p, i.provider_id, "login",
        std::pair{fmt::format("登录 {}", check->title.empty() ? check->provider_id : check->title),
                  std::string("在终端里登录…")},
        can_act, *check->login_command, check->signed_out_note, cx));
  // Worked out once for two places: pending steps are shown even on a folded card, finished ones
  // only inside the details.
  const auto steps = integrations::instructions(i);
  if (flags.pending_instructions) body = std::move(body).child(instructions_box(p, i, steps, cx));
  if (flags.step_needed) body = std::move(body).child(line(i.vezu_step(), p.warning));
  if (auto problem = check ? check->problem() : std::nullopt)
    body = std::move(body).child(line(*problem, p.warning));
  // The strings are moved out of the list, so it cannot be read again after this loop.
  for (auto& w : i.warnings()) body = std::move(body).child(line(std::move(w), p.warning));
  // The user's own files the service rewrote, and where their old text is.
  if (auto files = i.file_lines(); !files.empty()) {
    auto box = ui::div().id("integration-files-" + i.provider_id).flex_col();
    for (auto& f : files) box = std::move(box).child(line(std::move(f), p.text_muted));
    body = std::move(body).child(std::move(box));
  }

  if (expanded) {
    // One line of the checklist: a check mark when done, else a small faint dot centred in a 14
    // pixel box.
    auto item = [&](bool done, std::string text) {
      auto mark = done ? ui::glyph("icons/check.svg", p.success)
                       : ui::div()
                             .size(ui::px(14))
                             .flex_row()
                             .items_center()
                             .justify_center()
                             .child(ui::div().size(ui::px(7)).rounded(4).bg(ui::rgb(p.text_faint)));
      return ui::div()
          .flex_row()
          .items_center()
          .gap(ui::rems(0.5f))
          .text_size(ui::px(12))
          .text_color(ui::rgb(done ? p.text_secondary : p.text_muted))
          .child(std::move(mark))
          .child(ui::text(std::move(text)));
    };
    // A missing setup value is treated like Manual. For these a diagnosis is enough to tick the
    // plugin line: installed false and diagnosed true gives a tick, while the same values with
    // Hooks give a dot.
    const bool manual = !i.setup || *i.setup == protocol::IntegrationSetup::Manual;
    auto details =
        panel(p)
            .id("integration-checklist-" + i.provider_id)
            .child(item(i.cli_installed, i.cli_installed ? "已检测到 CLI" : "未检测到 CLI"))
            .child(item(i.installed || (manual && i.diagnosed), i.plugin_status()))
            .child(item(i.enabled, i.enabled ? "状态提醒已开启" : "状态提醒已关闭"))
            .child(item(i.verified,
                        i.verified ? fmt::format("已核实 · {} 个运行", i.verified_launches.size())
                                   : std::string("新建会话后自动核实")))
            .child(line(i.vezu_step(), p.text_muted));
    // The hint appears only for an installed agent whose login state was not checked.
    if (check && check->installed && check->login == protocol::Login::Unchecked &&
        !check->hint.empty())
      details = std::move(details).child(line(check->hint, p.text_muted));
    // The recheck button joins the path row unless the header has it or the path is being edited.
    // Without a check there is no path row, so the button gets a row of its own.
    if (check)
      details = std::move(details).child(cli_path_row(
          p, *check,
          flags.emphasised || editing ? std::nullopt
                                      : std::optional(recheck("details-recheck-" + i.provider_id)),
          cx));
    else if (!flags.emphasised)
      details = std::move(details).child(
          ui::div().flex_row().justify_end().child(recheck("details-recheck-" + i.provider_id)));
    if (flags.finished_instructions)
      details = std::move(details).child(instructions_box(p, i, steps, cx));
    body = std::move(body).child(std::move(details));
  }
  return card(p).child(std::move(body));
}

// Draws the whole section from integrations_ and the desktop's last check. The readiness state may
// be null, in which case the cards appear without check results.
ui::Element SettingsView::ai_body(const theme::Palette& p, bool enabled, Cx& cx) {
  const auto* ready = readiness::get(cx.app());
  const bool checking = ready && ready->running;
  auto body = ui::div().flex_col().gap(ui::rems(1));
  if (ready && ready->error) body = std::move(body).child(note(p, *ready->error, p.warning));
  const auto installed = std::count_if(integrations_.begin(), integrations_.end(),
                                       [](const api::Integration& i) { return i.cli_installed; });
  // The size is cast to the signed type that count_if returns, so the subtraction does not mix
  // signed and unsigned.
  const auto missing = static_cast<std::ptrdiff_t>(integrations_.size()) - installed;
  // The environment's note is shown only when some agent was not found, as it could then matter to
  // the search.
  if (ready && ready->environment && missing > 0)
    if (auto fallback = ready->environment->fallback_note())
      body = std::move(body).child(note(p, *fallback, p.text_muted));
  // While a reload runs an empty list may only mean that the answer is still to come, so the note
  // waits.
  if (integrations_.empty() && !pipeline_.refreshing)
    body = std::move(body).child(
        card(p).child(empty_note(p, "尚未读取到接入清单，请连接后台后刷新。")));
  // Captions appear only when they separate two groups: 2 installed and 3 missing give two
  // captions, 2 and 0 give none.
  const bool both = installed > 0 && missing > 0;
  // Goes through the full list once per group, which keeps the order of integrations_ within each.
  auto group = [&](bool cli_installed) {
    for (const auto& i : integrations_) {
      if (i.cli_installed != cli_installed) continue;
      // Points into the readiness state and is valid for this drawing pass only; button closures
      // must copy what they need from it.
      const auto* check = ready ? integrations::check_for(ready->checks, i.provider_id) : nullptr;
      body = std::move(body).child(integration_card(p, i, check, checking, enabled, cx));
    }
  };
  if (installed > 0) {
    if (both) body = std::move(body).child(ui::caption(p, fmt::format("已安装 · {}", installed)));
    group(true);
  }
  if (missing > 0) {
    if (both) body = std::move(body).child(ui::caption(p, fmt::format("未安装 · {}", missing)));
    if (installed == 0)
      body =
          std::move(body).child(line("还没有检测到可用的 Agent CLI。安装任一 Agent "
                                     "后，点卡片上的「重新检查」或回到本窗口会自动生效。",
                                     p.text_muted));
    group(false);
  }
  // The raw text of the last diagnosis stays below the cards, for the section as a whole and not
  // for one card.
  if (!detail_text_.empty()) {
    auto self = cx.weak_entity();
    body = std::move(body).child(ui::div().flex_row().child(control(
        p, detail_open_ ? "收起原始诊断" : "查看原始诊断", "settings-details", true, false, [self] {
          self.update([](SettingsView& v, Cx& cx) {
            v.detail_open_ = !v.detail_open_;
            cx.notify();
          });
        })));
    if (detail_open_)
      body = std::move(body).child(ui::div()
                                       .id("settings-details-text")
                                       .rounded(6)
                                       .p(ui::rems(0.75f))
                                       .bg(ui::rgba(p.selected_fill))
                                       .font_family("Menlo")
                                       .text_size(ui::rems(0.75f))
                                       .child(ui::text(detail_text_)));
  }
  return body;
}

// Disabled unless enabled() holds at drawing time.
ui::Element SettingsView::receipt_button(const theme::Palette& p, Cx& cx) {
  auto self = cx.weak_entity();
  return control(p, "核对上次操作", "settings-receipt", enabled(), false,
                 [self] { self.update([](SettingsView& v, Cx& cx) { v.check_receipt(cx); }); });
}

}  // namespace tarv::app::settings
