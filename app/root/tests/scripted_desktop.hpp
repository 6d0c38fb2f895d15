#pragma once
// A window whose service is scripted: the client library's fake service
// behind its relay bridge answers each method the way the test says, and
// keeps every call with its parameters. Calls of a method the test gave
// no answer for stay unanswered until `reply_pending`.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fake_service.hpp"
#include "root/desktop.hpp"
#include "tarv/protocol/session_queries.hpp"
#include "tarv/protocol/settings.hpp"
#include "tarv/ui/testing.hpp"
#include "tarv/version.hpp"

namespace tarv::app::testing {

struct ScriptedDesktop {
  using Answer = std::function<json::Value(const json::Value& params)>;

  client::testing::FakeService service;
  ui::testing::TestApp t;
  ui::Entity<Desktop> desktop;
  std::optional<ui::testing::TestWindow> w;
  std::unique_ptr<client::testing::ServiceLink> link;
  std::map<std::string, std::vector<json::Value>> calls;
  std::map<std::string, Answer> answers;
  std::map<std::string, std::vector<std::pair<json::Value, json::Value>>> pending;
  // What the window sent on the terminals' stream channels (their keys).
  std::vector<protocol::Frame> streams;

  // The service answers a first list of `sessions` and the quiet answers
  // every window asks for at start; `adjust` changes the window's options
  // before it is made (a restored view, a navigation at start).
  explicit ScriptedDesktop(std::vector<protocol::Session> sessions, ui::Size size = {900, 500},
                           const std::function<void(options::Options&)>& adjust = {}) {
    answers["session.watch"] = [sessions](const json::Value&) {
      protocol::Snapshot s;
      s.revision = 1;
      s.sessions = sessions;
      return json::to_value(s);
    };
    answers["launcher.list"] = [](const json::Value&) {
      json::Object r;
      r.set("launchers", json::Value(json::Array{}));
      return json::Value(std::move(r));
    };
    answers["workspace.list"] = [](const json::Value&) {
      json::Object r;
      r.set("workspaces", json::Value(json::Array{}));
      return json::Value(std::move(r));
    };
    answers["settings.get"] = [](const json::Value&) {
      return json::to_value(protocol::SettingsResult{});
    };
    answers["desktop.watch"] = [](const json::Value&) {
      json::Object r;
      r.set("registered", true);
      return json::Value(std::move(r));
    };
    answers["agent.check"] = [](const json::Value&) {
      json::Object r;
      r.set("checks", json::Value(json::Array{}));
      r.set("environment", nullptr);
      return json::Value(std::move(r));
    };
    // A healthy service of the window's own build, answering at once.
    answers["core.status"] = [](const json::Value&) {
      protocol::CoreStatusResult r;
      r.pid = 1;
      r.version = std::string(tarv::version);
      r.executable = "/usr/bin/tarv-core";
      r.runtime_mode = "development";
      r.image_health = "intact";
      return json::to_value(r);
    };
    answers["desktop.navigation.pending"] = [](const json::Value&) {
      json::Object r;
      r.set("navigation", nullptr);
      return json::Value(std::move(r));
    };
    options::Options o;
    o.data_dir = service.dir;
    o.cwd = "/p";
    o.command = "/bin/sh";
    if (adjust) adjust(o);
    desktop = Desktop::create(t.app(), o);
    desktop.update(
        [](Desktop& d, ui::Context<Desktop>&) { d.use_core_executable(TARV_FAKE_BRIDGE); });
    w.emplace(t.open(size, desktop));
    // The platform activates a shown window on its own turn, which on a busy
    // machine may come frames later; activation draws the whole window
    // again, so tests counting what is drawn start once it has come.
    t.app().run_until([this] { return w->window().is_active(); }, ui::Millis(30'000));
    desktop.update([&](Desktop& d, ui::Context<Desktop>& cx) { d.start(w->window(), cx); });
    link = service.accept();
    if (link) link->greet();
  }

  const Desktop& d() { return desktop.read(); }
  void run(commands::Command c) {
    desktop.update([&](Desktop& d, ui::Context<Desktop>& cx) { d.run_command(c, cx); });
  }
  template <class F>
  void act(F f) {
    desktop.update([&](Desktop& d, ui::Context<Desktop>& cx) { f(d, cx); });
  }
  void notify_update(json::Value params) { link->notify("session.changed", std::move(params)); }

  // Answers the client's calls while the window's loop runs, until `done`;
  // for at most 30 s, or `rounds` turns of the loop where a test means to
  // let the window run a little while nothing is expected. A bound in
  // turns would measure a busy machine's queue rather than the window.
  bool serve_until(const std::function<bool()>& done, int rounds = 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; rounds == 0 ? std::chrono::steady_clock::now() < deadline : i < rounds; ++i) {
      t->run_until(done, ui::Millis(10));
      if (done()) return true;
      while (auto frame = link->read(std::chrono::milliseconds(1))) {
        if (frame->channel != 0) {
          streams.push_back(std::move(*frame));
          continue;
        }
        if (auto message = json::parse(client::testing::text_of(frame->payload))) answer(*message);
      }
    }
    return done();
  }
  // The window's prompts go to the test's scripted dialogs: how many were
  // shown, whether the last one says `message`, and answering it.
  std::size_t prompts_shown() {
    auto* dialogs = t->scripted_dialogs();
    return dialogs ? dialogs->prompts().size() : 0;
  }
  bool prompt_says(const std::string& message) {
    return serve_until([&] {
      return prompts_shown() > 0 && t->scripted_dialogs()->prompts().back().message == message;
    });
  }
  const ui::Prompt& last_prompt() { return t->scripted_dialogs()->prompts().back(); }
  void answer_prompt(std::optional<std::size_t> answer) {
    t->scripted_dialogs()->answer_open(answer);
  }
  std::size_t count(const std::string& method) { return calls[method].size(); }
  // Answers the calls of `method` that were left unanswered.
  void reply_pending(const std::string& method) {
    for (const auto& [id, params] : pending[method]) link->reply(id, answers.at(method)(params));
    pending[method].clear();
  }

 private:
  void answer(const json::Value& message) {
    const auto* method = message.find("method");
    const auto* id = message.find("id");
    if (!method || !id) return;
    const auto& m = method->as_string();
    const auto* params = message.find("params");
    const json::Value p = params ? *params : json::Value(json::Object{});
    calls[m].push_back(p);
    if (auto it = answers.find(m); it != answers.end())
      link->reply(*id, it->second(p));
    else
      pending[m].emplace_back(*id, p);
  }
};

}  // namespace tarv::app::testing
