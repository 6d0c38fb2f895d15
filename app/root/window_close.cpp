// The window lends its service control (restart, switch, close and quit)
// and its service health what they read and change of it: the client, the
// session list, the status line, the documents and a new connection's
// steps. Where the window is kept between runs is written here as well.

#include "root/desktop.hpp"
#include "sidebar/status_vocabulary.hpp"

namespace tarv::app {

// One table serves every Desktop: the lambdas capture nothing and get the window as their first
// argument, so the static is built once, on the first call. The entries are matched by position,
// so their order must follow the Host's members. Swapping the connect entry with the health check
// entry, which take the same arguments, could go unnoticed by the compiler.
const window::ServiceControl::Host<Desktop>& Hosts::service_host() {
  static const window::ServiceControl::Host<Desktop> host{
      [](Desktop& d) -> window::ServiceControl& { return d.service_; },
      [](Desktop& d) { return d.connection_.client(); },
      [](Desktop& d) -> const std::vector<protocol::Session>& {
        // The spelled-out reference return type matters: without it the lambda would deduce a
        // value and copy the whole session list on each read.
        return d.connection_.data().sessions;
      },
      [](Desktop& d) -> const std::optional<protocol::CoreStatusResult>& {
        return d.health_.last();
      },
      [](Desktop& d, std::string text, std::optional<status::NoticeTone> tone) {
        // With a tone the text goes through set_notice. Without one the text is written directly
        // and the tone is reset, so a warning's tone does not carry over to the plain line that
        // replaces it.
        if (tone) return d.set_notice(*tone, std::move(text));
        d.status_ = std::move(text);
        d.status_tone_.reset();
      },
      [](Desktop& d, window::ServiceControl::DocumentsDone done, ui::Context<Desktop>&) {
        // The check runs inside the panel's own update because check_close needs the panel's
        // context. Its outcome is then repacked into the service control's own type.
        const auto check = d.right_panel_.update(
            [&](files::RightPanelView& r, auto& rcx) { return r.check_close(done, rcx); });
        return window::ServiceControl::DocumentsCheck{check.allow, check.status};
      },
      [](Desktop& d) {
        const auto work = d.right_panel_.read().unsaved_work();
        return std::pair{work.saving, work.dirty};
      },
      [](Desktop& d) { return d.restored_.close_background_explained; },
      [](Desktop& d) {
        // The flag is set before save_view, so the view being saved already carries it.
        d.restored_.close_background_explained = true;
        d.save_view();
      },
      [](Desktop& d, ui::Context<Desktop>& cx) {
        sync::ConnectionFlow::connect(connection_host(), d, cx);
      },
      [](Desktop& d, std::uint64_t generation, ui::Context<Desktop>& cx) {
        sync::ConnectionFlow::ready(connection_host(), d, generation, cx);
      },
      [](Desktop& d, ui::Context<Desktop>& cx) { d.health_.check(false, health_host(), d, cx); },
      [](Desktop& d, std::uint64_t generation) { d.health_.switched_to(generation); },
      [](Desktop& d) { d.settings_scene_.service_restarted(); }};
  return host;
}

// Closing, the document check, quitting and restarting all go the same way: service_ decides, and
// reaches back into this window only through service_host() and the *this handed along.
bool Desktop::should_close(ui::Window& window, ui::Context<Desktop>& cx) {
  return service_.should_close(window, service_host(), *this, cx);
}

bool Desktop::documents_may_close(ui::Window& window, ui::Context<Desktop>& cx) {
  return service_.documents_may_close(window, service_host(), *this, cx);
}

void Desktop::quit_all(ui::Context<Desktop>& cx) { service_.quit_all(service_host(), *this, cx); }

void Desktop::restart_core(ui::Context<Desktop>& cx) {
  service_.restart(service_host(), *this, cx);
}

// This table and service_host() refer to each other: the health check there passes this one, and
// switching the service here passes that one. The calls sit inside lambda bodies, so neither
// static needs the other while it is being built. Calling one directly in the other's initializer
// would break that.
const health::ServiceHealth::Host<Desktop>& Hosts::health_host() {
  static const health::ServiceHealth::Host<Desktop> host{
      [](Desktop& d) -> health::ServiceHealth& { return d.health_; },
      [](Desktop& d) { return d.connection_.client(); },
      [](Desktop& d) -> tasks::Tasks& { return d.tasks_; },
      [](Desktop& d, std::uint64_t generation) { return d.connection_.current(generation); },
      [](Desktop& d) { return d.service_.busy(); },
      [](Desktop& d) { return window::reads_as_success(d.status_, d.status_tone_); },
      [](Desktop& d) { d.settings_scene_.service_checked(); },
      [](Desktop& d, std::string text) {
        d.set_notice(status::NoticeTone::Warning, std::move(text));
      },
      [](Desktop& d, std::vector<settings_file::SetAside> items) {
        // The new items are added before say_set_aside runs, so what is said can include them.
        d.set_aside_notice_.add(items);
        d.say_set_aside();
      },
      [](Desktop& d, ui::Context<Desktop>& cx) {
        d.service_.switch_service(service_host(), d, cx);
      }};
  return host;
}

// The placement is given the same files_ that flush_file_writes() flushes, along with the executor
// and the data directory.
void Desktop::note_placement(ui::Window& window) {
  placement_.note(window, app_.executor(), files_, options_.data_dir);
}

void Desktop::flush_file_writes() { files_.flush(); }

}  // namespace tarv::app
