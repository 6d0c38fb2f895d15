#include "settings/settings_view.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "integrations/consent.hpp"
#include "preferences/font_zoom.hpp"
#include "settings/layout.hpp"
#include "settings/run_action.hpp"
#include "shell/readiness.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/text/white_space.hpp"
#include "terminal/fonts.hpp"
#include "widgets/buttons.hpp"

namespace tarv::app::settings {

struct SettingsView::Loaded {
  protocol::SettingsResult settings;
  api::Integrations integrations;
  api::Launchers launchers;
  std::optional<protocol::Permission> permission;
  std::optional<std::string> last_failure;
  BadgePermission badge = BadgePermission::Unavailable;
};

namespace {

// The service's answers to one reload, read in order on one thread; the
// first three are needed, the last two only enrich the view.
client::Result<SettingsView::Loaded> read_all(client::CoreClient& client) {
  SettingsView::Loaded out;
  auto s = client.call<client::SettingsGet>(protocol::NoParams{});
  if (!s) return std::unexpected(s.error());
  out.settings = std::move(*s);
  auto i = client.call<client::IntegrationList>(protocol::IntegrationListParams{});
  if (!i) return std::unexpected(i.error());
  for (auto& record : i->integrations) out.integrations.emplace_back(std::move(record));
  auto l = client.call<client::LauncherList>(protocol::NoParams{});
  if (!l) return std::unexpected(l.error());
  out.launchers = api::launchers_of(std::move(*l));
  if (auto p = client.call<client::NotificationPermission>(protocol::PermissionParams{false}))
    out.permission = std::move(*p);
  if (auto f = client.call<client::NotificationLastFailure>(protocol::NoParams{}); f && f->failure)
    out.last_failure = api::notification_failure_summary(*f->failure);
  out.badge = read_badge_permission();
  return out;
}

}  // namespace

std::optional<json::Value> font_patch(std::string_view name) {
  if (name.size() > 128 || name.find_first_of(std::string_view("\0\n\r", 3)) != name.npos)
    return std::nullopt;
  const auto trimmed = text::trim_white_space(name);
  json::Object patch;
  patch.set("terminal_font_family",
            trimmed.empty() ? json::Value(nullptr) : json::Value(std::string(trimmed)));
  return json::Value(std::move(patch));
}

float stepped_font_size(float current, int direction) {
  // The zoom keys' rule, so "+" and "−" step exactly as Ctrl+= and Ctrl+-.
  return preferences::zoomed_font_size(current, preferences::FontZoom::Step,
                                       static_cast<float>(direction))
      .value_or(current);
}

ui::Entity<SettingsView> SettingsView::create(ui::App& app,
                                              std::shared_ptr<client::CoreClient> client,
                                              protocol::Settings settings, std::string cwd) {
  return app.new_entity<SettingsView>([&](Cx& cx) {
    return SettingsView(cx, std::move(client), std::move(settings), std::move(cwd));
  });
}

SettingsView::SettingsView(Cx& cx, std::shared_ptr<client::CoreClient> client,
                           protocol::Settings settings, std::string cwd)
    : client_(std::move(client)),
      settings_(std::move(settings)),
      generation_(client_ ? client_->generation() : 0),
      cwd_(std::move(cwd)),
      snippet_form_(SnippetForm::create(cx.app())),
      launcher_form_(LauncherForm::create(cx.app())),
      editor_fields_(EditorFields::create(cx.app(), settings_.external_editor)),
      focus_(cx.app().focus_handle()),
      back_focus_(cx.app().focus_handle()),
      font_input_(cx.app().new_entity<input::TextInput>([&](input::TextInput::Cx&) {
        input::TextInput t(settings_.terminal_font_family.value_or(""), "系统等宽字体", false,
                           cx.app());
        t.id = "font-input";
        return t;
      })),
      cli_path_input_(cx.app().new_entity<input::TextInput>([&](input::TextInput::Cx&) {
        input::TextInput t("", "CLI 的完整路径，例如 ~/.local/bin/claude", false, cx.app());
        t.id = "cli-path-input";
        return t;
      })) {
  for (auto& f : nav_focus_) f = cx.app().focus_handle();
  cli_path_events_ = cx.subscribe<input::InputEvent>(
      cli_path_input_,
      [](SettingsView& v, ui::Entity<input::TextInput>&, const input::InputEvent& e, Cx& cx) {
        using Kind = input::InputEvent::Kind;
        if (e.kind == Kind::Submit) v.save_cli_path(cx);
        if (e.kind == Kind::Rejected) v.pipeline_.status_text = e.text;
        cx.notify();
      });
  font_events_ = cx.subscribe<input::InputEvent>(
      font_input_,
      [](SettingsView& v, ui::Entity<input::TextInput>&, const input::InputEvent& e, Cx& cx) {
        using Kind = input::InputEvent::Kind;
        if (e.kind == Kind::Changed) v.font_dirty_ = true;
        if (e.kind == Kind::Submit) v.save_font(cx);
        if (e.kind == Kind::Rejected) v.pipeline_.status_text = e.text;
        cx.notify();
      });
  for (auto* input : {&editor_fields_.executable, &editor_fields_.args})
    field_events_.push_back(cx.subscribe<input::InputEvent>(
        *input,
        [](SettingsView& v, ui::Entity<input::TextInput>&, const input::InputEvent& e, Cx& cx) {
          using Kind = input::InputEvent::Kind;
          if (e.kind == Kind::Changed) v.editor_dirty_ = true;
          if (e.kind == Kind::Rejected) v.pipeline_.status_text = e.text;
          cx.notify();
        }));
  for (auto* input : {&launcher_form_.title, &launcher_form_.executable, &launcher_form_.args})
    field_events_.push_back(cx.subscribe<input::InputEvent>(
        *input,
        [](SettingsView& v, ui::Entity<input::TextInput>&, const input::InputEvent& e, Cx& cx) {
          if (e.kind == input::InputEvent::Kind::Rejected) v.pipeline_.status_text = e.text;
          cx.notify();
        }));
  // Read once here and again whenever the terminal section is shown; a
  // font installed while the window runs appears on the next visit.
  load_installed_fonts(cx);
  // The cards read the window's agent check; each finished check redraws.
  if (const auto* r = readiness::get(cx.app())) readiness_seen_ = r->generation;
  readiness_events_ = cx.app().observe_global<readiness::Readiness>([self = cx.weak_entity()] {
    self.update([](SettingsView& v, Cx& cx) { v.readiness_changed(cx); });
  });
  // A recording cut short by the view going gives the keys back.
  cx.on_release([app = &cx.app()](SettingsView& v) {
    if (v.intercepting_) app->set_key_interceptor(nullptr);
  });
  reload(cx);
  check_agents_when_unknown(cx);
}

void SettingsView::check_agents_when_unknown(Cx& cx) {
  if (!client_) return;
  // The cards say nothing true without a finished check; one that runs
  // (usually the window's own, started with it) is left to answer.
  const auto* r = readiness::get(cx.app());
  if (r && (r->running || (r->loaded && !r->stale))) return;
  readiness::run_check(client_, r && r->loaded, cx.app());
}

void SettingsView::load_installed_fonts(Cx& cx) {
  // Fontconfig's configuration and caches take far longer than a frame to
  // read: on a thread of their own, so the section opens at once and the
  // candidate list fills when they are in. A visit while a read runs
  // starts another; only the last one started is kept.
  const auto stamp = ++fonts_read_;
  auto rx = background(cx, [] { return read_installed_fonts(); });
  if (!rx) return;
  tasks_.push_on(cx.executor(),
                 cx.spawn([rx = std::move(*rx),
                           stamp](ui::WeakEntity<SettingsView> self) mutable -> ui::Task<> {
                   auto fonts = co_await rx.recv();
                   if (!fonts) co_return;
                   self.update([&](SettingsView& v, Cx& cx) {
                     if (stamp != v.fonts_read_) return;
                     v.installed_fonts_ = std::move(fonts->families);
                     v.font_faces_ = std::move(fonts->faces);
                     cx.notify();
                   });
                 }));
}

void SettingsView::readiness_changed(Cx& cx) {
  const auto* r = readiness::get(cx.app());
  const bool finished = r && !r->running;
  const auto seen = r ? r->generation : 0;
  const bool checking = pipeline_.status_text == checking_agents_text;
  if (seen != readiness_seen_) {
    readiness_seen_ = seen;
    if (checking) pipeline_.status_text = std::string(agents_checked_text);
    // The records may say something new about the agents just checked.
    if (!pipeline_.busy && connected()) reload(cx);
  } else if (checking && finished && r->error) {
    // A check that failed must not leave the line saying it still runs.
    pipeline_.status_text = std::string(agents_check_failed_text);
    detail_text_ = *r->error;
    detail_open_ = false;
  }
  cx.notify();
}

bool SettingsView::connected() const {
  return client_ && client_->connection_state() == client::ConnectionState::Ready;
}

void SettingsView::lock_forms(bool locked) {
  for (auto* input :
       {&font_input_, &cli_path_input_, &launcher_form_.title, &launcher_form_.executable,
        &launcher_form_.args, &editor_fields_.executable, &editor_fields_.args})
    input->update([&](input::TextInput& t, input::TextInput::Cx& icx) {
      t.read_only = locked;
      icx.notify();
    });
}

void SettingsView::sync_inputs() {
  // Fields the user is editing keep what they typed.
  if (!editor_dirty_) editor_fields_.fill(settings_.external_editor, "[]");
  if (font_dirty_) return;
  font_input_.update([&](input::TextInput& t, input::TextInput::Cx& icx) {
    t.set_text(settings_.terminal_font_family.value_or(""), icx);
  });
}

void SettingsView::show_section(std::uint8_t index, Cx& cx) {
  if (index >= section_count) return;
  if (index != section_) stop_recording(cx);
  if (index != 0) focus_uninstalled_ = false;
  section_ = index;
  if (index == 0) check_agents_when_unknown(cx);
  if (index == 1) load_phones(cx);
  if (index == 7) refresh_permissions(cx);
  if (index == 3) load_installed_fonts(cx);
  cx.notify();
}

void SettingsView::set_cwd(std::string cwd) {
  // Only a change of folder unpins the snippets block: the same folder
  // told again at a window activation keeps the folder the user chose to
  // manage, so what is added next lands there.
  if (cwd == cwd_) return;
  snippet_form_.project.reset();
  cwd_ = std::move(cwd);
  // The folder check was of the old folder.
  disk_access_.reset();
}

void SettingsView::manage_snippets(std::string project, Cx& cx) {
  if (snippet_form_.project != project) snippet_form_.clear();
  snippet_form_.project = std::move(project);
  section_ = 5;
  // The form is at the end of the section: in sight, ready to fill.
  scroll_.scroll_to_bottom();
  cx.notify();
}

void SettingsView::set_nav_in_sidebar(bool in_sidebar, Cx& cx) {
  if (nav_in_sidebar_ == in_sidebar) return;
  nav_in_sidebar_ = in_sidebar;
  cx.notify();
}

void SettingsView::reload(Cx& cx) {
  if (!client_) return;
  if (section_ == 7) refresh_permissions(cx);
  if (section_ == 0) check_agents_when_unknown(cx);
  if (client_->generation() != generation_) {
    // A new connection: the action of the old one is abandoned, and the
    // first record of this one is taken whatever its revision.
    generation_ = client_->generation();
    settings_revision_ = 0;
    pipeline_.abandon();
    lock_forms(false);
  }
  if (pipeline_.busy) return;
  const ReloadStamp stamp{client_->generation(), pipeline_.seq, ++reload_seq_};
  pipeline_.refreshing = true;
  auto client = client_;
  auto rx = background(cx, [client] { return read_all(*client); });
  if (!rx) {
    apply_reload(stamp, client::fail(rx.error()), cx);
    return;
  }
  tasks_.push_on(
      cx.executor(), cx.spawn([rx = std::move(*rx),
                               stamp](ui::WeakEntity<SettingsView> self) mutable -> ui::Task<> {
        auto result = co_await rx.recv();
        client::Result<Loaded> loaded =
            result ? std::move(*result)
                   : client::Result<Loaded>(client::fail("设置读取通道已关闭"));
        self.update([&](SettingsView& v, Cx& cx) { v.apply_reload(stamp, std::move(loaded), cx); });
      }));
  cx.notify();
}

void SettingsView::apply_reload(ReloadStamp stamp, client::Result<Loaded> result, Cx& cx) {
  // Only the newest reload counts; a newer one ends the refreshing state.
  if (stamp.reload_seq != reload_seq_) return;
  pipeline_.refreshing = false;
  // Read before an action or on a connection that is gone: nothing of it
  // is applied, and the status line does not stay on "正在刷新设置…".
  const ReloadStamp now{client_ ? client_->generation() : 0, pipeline_.seq, reload_seq_};
  if (stamp != now) {
    cx.notify();
    return;
  }
  if (!result) {
    pipeline_.status_text = std::string(reload_failed_text);
    detail_text_ = result.error().render();
    cx.notify();
    return;
  }
  badge_ = result->badge;
  // An older record changes nothing, but the refresh it ended is over: the
  // status line must not keep saying "正在刷新设置…".
  if (result->settings.revision < settings_revision_) {
    cx.notify();
    return;
  }
  settings_revision_ = result->settings.revision;
  settings_ = std::move(result->settings.settings);
  integrations_ = std::move(result->integrations);
  if (focus_uninstalled_) {
    if (section_ == 0 && std::ranges::any_of(integrations_, [](const api::Integration& i) {
          return !i.cli_installed;
        }))
      scroll_.scroll_to_bottom();
    // Kept until a finished agent check has been read with it.
    const auto* r = readiness::get(cx.app());
    if (r && r->loaded && !r->running) focus_uninstalled_ = false;
  }
  if (consents_) integrations::apply_consents(integrations_, *consents_);
  if (!launchers_from_desktop_) {
    launchers_ = std::move(result->launchers);
  } else {
    // The window's list and order stay; what the service detected is new.
    for (auto& kept : launchers_)
      if (const auto* fresh = api::find_launcher(result->launchers, kept.id)) {
        kept.installed = fresh->installed;
        kept.executable = fresh->executable;
        kept.handles_clipboard_images = fresh->handles_clipboard_images;
        kept.unchecked = false;
      }
  }
  permission_ = std::move(result->permission);
  last_failure_ = std::move(result->last_failure);
  sync_inputs();
  cx.emit(SettingsEvent{SettingsChanged{settings_, settings_revision_}});
  cx.notify();
}

void SettingsView::action_failed(std::string_view method, const client::Error& error) {
  pipeline_.status_text = api::settings_action_error(error);
  detail_text_ = fmt::format("操作：{}\n{}", method, error.render());
  detail_open_ = false;
}

bool SettingsView::finish_action(Ticket ticket, bool tracked, Cx& cx) {
  const auto finish = pipeline_.finish(ticket, client_ ? client_->generation() : 0);
  if (finish != Finish::Superseded) lock_forms(false);
  if (finish == Finish::Apply) return true;
  if (tracked) outcome_unknown_ = true;
  cx.notify();
  return false;
}

void SettingsView::action_done(std::string_view method, bool tracked, const client::Error& error,
                               Cx& cx) {
  // Only a refusal is known not to have changed anything.
  if (tracked) outcome_unknown_ = !(error.rpc() && error.rpc()->is_rejected());
  action_failed(method, error);
  cx.notify();
}

void SettingsView::save_settings(json::Object patch, bool clear_font, std::string_view progress,
                                 Cx& cx) {
  run_action<client::SettingsUpdate>(
      progress, protocol::SettingsPatch{json::Value(std::move(patch))}, std::nullopt,
      [clear_font](SettingsView& v, protocol::SettingsResult result, Cx& cx) {
        v.settings_saved(std::move(result), clear_font ? SavedFields::Font : SavedFields::None, cx);
      },
      cx);
}

void SettingsView::check_receipt(Cx& cx) {
  if (!last_request_id_) return;
  run_action<client::OperationGet>(
      "正在核对上次操作…", protocol::OperationRef{std::string(api::caller_id), *last_request_id_},
      std::nullopt,
      [](SettingsView& v, protocol::OperationReceipt receipt, Cx&) {
        v.outcome_unknown_ = receipt.state != protocol::OperationState::Succeeded;
        v.pipeline_.status_text = std::string(protocol::receipt_status_text(receipt.state));
        v.detail_text_ = protocol::receipt_diagnosis_text(receipt);
        v.detail_open_ = false;
      },
      cx);
}

void SettingsView::settings_saved(protocol::SettingsResult result, SavedFields saved, Cx& cx) {
  // An older record says nothing about what the fields hold now: they stay
  // as typed (and dirty) until a reply of this revision or newer.
  if (result.revision < settings_revision_) {
    pipeline_.status_text = std::string(older_settings_text);
    return;
  }
  settings_revision_ = result.revision;
  settings_ = std::move(result.settings);
  if (saved == SavedFields::Font) font_dirty_ = false;
  if (saved == SavedFields::Editor) editor_dirty_ = false;
  sync_inputs();
  pipeline_.status_text = std::string(saved_text);
  cx.emit(SettingsEvent{SettingsChanged{settings_, settings_revision_}});
}

void SettingsView::record_written(const protocol::Settings& record, std::uint64_t revision,
                                  Cx& cx) {
  // The same revision rule as the view's own replies: an older record
  // would put back what a newer one replaced.
  if (revision < settings_revision_) return;
  settings_revision_ = revision;
  settings_ = record;
  sync_inputs();
  cx.notify();
}

void SettingsView::font_size_zoomed(float size, Cx& cx) {
  // In force in the window before the service answers; the answer then
  // comes through `record_written` with its revision.
  settings_.terminal_font_size = size;
  cx.notify();
}

void SettingsView::save_font(Cx& cx) {
  auto patch = font_patch(font_input_.read().text());
  if (!patch) {
    pipeline_.status_text = std::string(bad_font_text);
    cx.notify();
    return;
  }
  save_settings(patch->as_object(), true, "正在保存字体…", cx);
}

}  // namespace tarv::app::settings
