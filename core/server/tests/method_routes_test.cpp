// Every method of the catalogue reaches a handler: each name is admitted as
// a request and, when it is not one of the connection's own arms, run
// through the request task over the whole services dispatcher chain on a
// real store. Refusals of the empty params are fine; "method_not_found" is
// a method listed for clients that nothing answers.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include "../../repository/tests/store_fixture.hpp"
#include "desktop/desktop_methods.hpp"
#include "desktop/integration_methods.hpp"
#include "desktop/notification_methods.hpp"
#include "phone_link/phone_methods.hpp"
#include "rpc/admission.hpp"
#include "rpc/request_task.hpp"
#include "rpc/services_dispatcher.hpp"
#include "service/core.hpp"
#include "tarv/files/snapshot_stores.hpp"
#include "tarv/json/json.hpp"
#include "tarv/protocol/method_catalogue.hpp"

namespace tarv::server {
namespace {

namespace asio = boost::asio;
using namespace repository::testing;

// Routing is all these tests look at: every terminal operation is refused.
class RefusingRuntime final : public SessionRuntime {
 public:
  Result<json::Value> open_operation(const protocol::OpenParams&, const json::Value&,
                                     std::string_view) override {
    return fail("holder_start_failed");
  }
  Result<json::Value> stop(const protocol::StopParams&) override {
    return fail("launch_not_attached");
  }
  Result<TerminalText> terminal_text(std::string_view) override {
    return fail("launch_not_attached");
  }
  void recover(const domain::Session&, bool) override {}
  void prune_exited() override {}
};

class MethodRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    repo = open_store(dir);
    ASSERT_TRUE(repo);
    auto made = Services::create(dir.path(), repo);
    ASSERT_TRUE(made) << made.error().chain();
    Services services = std::move(*made);
    std::shared_ptr<SessionRuntime> runtime = std::make_shared<RefusingRuntime>();
    services.dispatcher = make_services_dispatcher(DispatcherParts{
        dir.path(), repo, runtime, nullptr, std::make_shared<files::SnapshotStores>(dir.path()),
        services.file_permits, services.search_permits, services.settings, nullptr});
    services.dispatcher =
        with_integration_methods(std::move(services.dispatcher), dir.path(), repo, nullptr);
    start_notifications(services, dir.path(), repo, nullptr);
    add_notification_methods(services, nullptr);
    services.dispatcher = with_phone_methods(std::move(services.dispatcher), services.phone);
    core = std::make_shared<Core>(dir.path(), std::move(services), std::nullopt, repo, runtime,
                                  io.get_executor(), pool);
    core->services.dispatcher = with_desktop_methods(
        std::move(core->services.dispatcher),
        DesktopMethodParts{core->services.settings, core->services.desktop, repo, nullptr});
  }

  void TearDown() override { pool.join(); }

  Result<json::Value> call(const std::string& method, const json::Value& params) {
    auto answer = asio::co_spawn(io, dispatch_request(core, method, params), asio::use_future);
    io.restart();
    io.run();
    return answer.get();
  }

  TempDir dir;
  std::shared_ptr<repository::Repository> repo;
  asio::io_context io;
  asio::thread_pool pool{2};
  std::shared_ptr<Core> core;
};

TEST_F(MethodRoutes, EveryCatalogueMethodReachesAHandler) {
  std::size_t through_requests = 0;
  for (const auto& entry : protocol::method_table()) {
    const std::string name(entry.name);
    json::Object request;
    request.set("jsonrpc", "2.0");
    request.set("id", 1);
    request.set("method", name);
    json::Object params;
    if (name == "hello") params.set("protocol_version", 1);
    request.set("params", std::move(params));
    auto admitted = admit(json::write(json::Value(request)), true, Caller{});
    auto* ok = std::get_if<Admitted>(&admitted);
    if (!ok) {
      ADD_FAILURE() << name << ": " << std::get<protocol::EnvelopeRefusal>(admitted).message;
      continue;
    }
    // The connection answers these itself (terminal streams, watches,
    // hand-offs, the phone's own arms).
    if (ok->route != Route::request_task) continue;
    ++through_requests;
    auto answer = call(name, json::Value(json::Object{}));
    if (!answer) {
      EXPECT_FALSE(answer.error().message.starts_with("method_not_found")) << name;
      EXPECT_FALSE(answer.error().message.starts_with("method_not_public")) << name;
    }
  }
  EXPECT_GT(through_requests, 0u);
}

TEST_F(MethodRoutes, ThePhoneSidebarOnAnEmptyStore) {
  auto answer = call("remote.sidebar", json::Value(json::Object{}));
  ASSERT_TRUE(answer) << answer.error().chain();
  const json::Value* groups = answer->find("groups");
  const json::Value* marks = answer->find("marks");
  const json::Value* now = answer->find("now_ms");
  const json::Value* theme = answer->find("desktop_theme");
  ASSERT_TRUE(groups && marks && now && theme) << json::write(*answer);
  EXPECT_EQ(*groups, json::Value(json::Array{}));
  EXPECT_TRUE(marks->is_object());
  EXPECT_EQ(*theme, json::Value("graphite"));
  // Its params are not read: even a non-object is answered.
  EXPECT_TRUE(call("remote.sidebar", json::Value(3)));
}

}  // namespace
}  // namespace tarv::server
