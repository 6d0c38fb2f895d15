// The serve sequence: the private data directory, the single-instance lock,
// the socket, the store, the services, the core; then the periodic tasks and
// the accept loop until "core.shutdown".

#include "tarv/server/serve.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>

#include "desktop/desktop_methods.hpp"
#include "desktop/desktop_navigation.hpp"
#include "desktop/integration_methods.hpp"
#include "desktop/keep_awake.hpp"
#include "desktop/notification_methods.hpp"
#include "phone_link/phone_methods.hpp"
#include "phone_link/remote_link.hpp"
#include "rpc/connection.hpp"
#include "rpc/connection_bound.hpp"
#include "rpc/services_dispatcher.hpp"
#include "service/core.hpp"
#include "service/periodic.hpp"
#include "service/succession.hpp"
#include "sessions/turn_snapshots.hpp"
#include "tarv/files/file_service.hpp"
#include "tarv/files/snapshot_stores.hpp"
#include "tarv/phone/settings_store.hpp"
#include "tarv/platform/boot_id.hpp"
#include "tarv/platform/detached.hpp"
#include "tarv/platform/endpoint.hpp"
#include "tarv/platform/lease.hpp"
#include "tarv/platform/peer_credentials.hpp"
#include "tarv/platform/private_files.hpp"
#include "tarv/platform/process_identity.hpp"
#include "tarv/protocol/frame.hpp"
#include "tarv/providers/cli_resolution.hpp"
#include "tarv/providers/execution_environment.hpp"
#include "tarv/providers/store_bridge.hpp"
#include "tarv/repository/repository.hpp"
#include "tarv/text/utf8.hpp"

namespace tarv::server {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using namespace boost::asio::experimental::awaitable_operators;

namespace {

repository::Environment store_environment() {
  repository::Environment env;
  env.live_session_limit = platform::live_session_limit();
  env.process_start_key = [](std::uint32_t pid) -> std::optional<std::string> {
    auto seen = platform::inspect(pid);
    if (seen.kind != platform::Inspection::Kind::known) return std::nullopt;
    return seen.start_key;
  };
  env.boot_id = [] { return platform::boot_id(); };
  env.now_ms = [] { return now_ms(); };
  // The agents' identity rules, event acceptance and the launcher catalogue
  // come from the agent integration.
  providers::fill_store_environment(env);
  // The program a launcher would run, as the agent integration finds it:
  // recovery plans and restarts start nothing that is not installed.
  if (!env.launcher_executable)
    env.launcher_executable =
        [](const protocol::LauncherDefinition& l) -> std::optional<std::string> {
      auto found = providers::launcher_executable(l, providers::SearchContext::from_process());
      if (!found) return std::nullopt;
      return found->string();
    };
  return env;
}

// Only the user who runs the service may talk to it: the socket is 0600 in
// a 0700 directory, and the peer's uid is checked as well.
bool same_user(Duplex& stream) {
  auto cred = platform::peer_credentials(stream.native_handle());
  return cred && cred->uid == ::geteuid();
}

// The local connections open now; each connection task holds one count.
// Once many have closed since the most that were open, the memory they
// used goes back to the system: the allocator keeps freed pages otherwise,
// and a burst of connections would leave the service that much bigger.
// The trim waits for the closes to settle, so a mass close costs one.
struct OpenCount : std::enable_shared_from_this<OpenCount> {
  static constexpr std::size_t trim_from = 256;
  static constexpr auto settle = std::chrono::milliseconds(500);

  OpenCount(const asio::any_io_executor& ex, asio::thread_pool& pool) : timer(ex), blocking(pool) {}

  void opened() { peak = std::max(peak, ++open); }
  void closed() {
    --open;
    if (trim_armed || peak < trim_from || open > peak / 2) return;
    trim_armed = true;
    timer.expires_after(settle);
    timer.async_wait([self = shared_from_this()](const boost::system::error_code&) {
      self->trim_armed = false;
      self->peak = self->open;
      asio::post(self->blocking, [] { ::malloc_trim(0); });
    });
  }

  std::size_t open = 0;
  std::size_t peak = 0;
  bool trim_armed = false;
  asio::steady_timer timer;
  asio::thread_pool& blocking;
};

void start_connection(const std::shared_ptr<Core>& core, Duplex stream,
                      std::shared_ptr<OpenCount> count) {
  auto ex = stream.get_executor();
  count->opened();
  asio::co_spawn(
      ex,
      [core, stream = std::move(stream), count]() mutable -> asio::awaitable<void> {
        struct Counted {
          OpenCount& count;
          ~Counted() { count.closed(); }
        } counted{*count};
        const Caller local;
        auto ended = co_await connection(local, core, stream);
        if (!ended)
          std::fprintf(stderr, "desktop connection ended: %s\n", ended.error().chain().c_str());
      },
      asio::detached);
}

// A connection over the bound: the refusal is written without waiting (it
// fits any socket buffer), and the stream stays open until the client has
// sent its first bytes or a second has passed, so a client that writes its
// "hello" first still reads the reason rather than a broken pipe.
asio::awaitable<void> refuse_connection(Duplex stream, std::size_t bound) {
  const int fd = stream.native_handle();
  const std::string text = connection_refusal(bound);
  auto frame = protocol::encode(
      0, protocol::frame_kind::data,
      protocol::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (frame) (void)::send(fd, frame->data(), frame->size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  asio::steady_timer linger(stream.get_executor());
  linger.expires_after(std::chrono::seconds(1));
  co_await (stream.async_wait(asio::socket_base::wait_read, asio::as_tuple(asio::use_awaitable)) ||
            linger.async_wait(asio::as_tuple(asio::use_awaitable)));
  // What the client sent is read away, so the close is a plain end of
  // stream on its side.
  std::array<char, 4096> discard{};
  (void)::recv(fd, discard.data(), discard.size(), MSG_DONTWAIT);
  boost::system::error_code ignored;
  stream.shutdown(asio::socket_base::shutdown_both, ignored);
  stream.close(ignored);
}

// Accept errors that pass: the descriptors or the kernel's memory may be
// exhausted for a moment, or the client gave up before it was accepted.
bool passing_accept_error(const boost::system::error_code& ec) {
  return ec == asio::error::no_descriptors ||
         ec == boost::system::errc::too_many_files_open_in_system ||
         ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
         ec == asio::error::connection_aborted || ec == asio::error::interrupted ||
         ec == asio::error::try_again;
}

// The preferences, presence and navigation methods change the desktop
// theme that the core keeps, so they join once the core exists.
void install_desktop_methods(const std::shared_ptr<Core>& core) {
  auto& services = core->services;
  if (!services.desktop->navigator())
    services.desktop->set_navigator(
        default_navigator(core->data_dir, services.events, services.desktop));
  std::weak_ptr<Core> weak = core;
  auto set_theme = [weak](std::string_view theme) {
    if (auto c = weak.lock()) c->set_desktop_theme(theme);
  };
  services.dispatcher = with_desktop_methods(
      std::move(services.dispatcher), DesktopMethodParts{services.settings, services.desktop,
                                                         core->repository, std::move(set_theme)});
}

// New holders start their program through the user's login shell while
// the preference asks for it, so the proxy and model-service settings of
// the shell's configuration reach the program; their terminals start in
// the desktop's theme.
void choose_launches(const std::shared_ptr<Core>& core,
                     providers::ExecutionEnvironment* environment) {
  std::weak_ptr<Core> weak = core;
  core->runtime->choose_launches_by([weak, environment](const std::string& executable) {
    LaunchChoices choices;
    auto c = weak.lock();
    if (!c) {
      choices.facts = theme_facts("graphite");
      return choices;
    }
    choices.facts = c->launch_facts();
    // A copy is taken under the store's lock; the probe is asked after.
    const bool login = !c->services.settings || c->services.settings->get().launch_in_login_shell;
    // The spec is JSON text: a shell path that is not UTF-8 is carried
    // with its ill-formed runs replaced.
    if (auto shell = environment ? environment->launch_shell(login, executable) : std::nullopt)
      choices.login_shell = text::valid_utf8(*shell);
    return choices;
  });
}

struct Served {
  bool done = false;
  Result<void> result;
};

asio::awaitable<void> accept_loop(std::shared_ptr<Core> core,
                                  asio::local::stream_protocol::acceptor& acceptor,
                                  Served& served) {
  auto count = std::make_shared<OpenCount>(acceptor.get_executor(), core->blocking);
  asio::steady_timer pause(acceptor.get_executor());
  bool refusing = false, starved = false;
  for (;;) {
    auto either =
        acceptor.async_accept(asio::as_tuple(asio::use_awaitable)) || core->shutdown.wait();
    auto next = co_await std::move(either);
    if (next.index() == 1) break;
    auto [ec, stream] = std::move(std::get<0>(next));
    if (ec && passing_accept_error(ec)) {
      // Out of descriptors: the connections waiting in the backlog are
      // taken after a pause, once some have been given back. One line per
      // episode.
      if (!starved)
        std::fprintf(stderr, "accept failed: %s; accepting again after a pause\n",
                     ec.message().c_str());
      starved = true;
      pause.expires_after(std::chrono::milliseconds(100));
      auto paused =
          co_await (pause.async_wait(asio::as_tuple(asio::use_awaitable)) || core->shutdown.wait());
      if (paused.index() == 1) break;
      continue;
    }
    if (ec) {
      served.result = fail(ec.message());
      served.done = true;
      co_return;
    }
    starved = false;
    // Asio accepts without SOCK_CLOEXEC; a connection left open in a
    // holder, a program or a git child would outlive this service and keep
    // its peer from ever seeing the end.
    ::fcntl(stream.native_handle(), F_SETFD, FD_CLOEXEC);
    if (!same_user(stream)) {
      std::fputs("refused a connection from another user\n", stderr);
      continue;
    }
    if (const std::size_t bound = connection_bound(descriptor_limit()); count->open >= bound) {
      if (!refusing)
        std::fprintf(stderr, "refusing connections: %zu are open, the most this service holds\n",
                     count->open);
      refusing = true;
      asio::co_spawn(acceptor.get_executor(), refuse_connection(std::move(stream), bound),
                     asio::detached);
      continue;
    }
    if (refusing) std::fprintf(stderr, "accepting connections again: %zu are open\n", count->open);
    refusing = false;
    start_connection(core, std::move(stream), count);
  }
  served.done = true;
}

}  // namespace

Result<void> serve(const fs::path& data_dir, const ServiceParts& parts) {
  if (!parts.session_runtime) return fail("session_runtime_required");
  raise_descriptor_limit();
  auto build = succession::current();
  if (auto r = platform::private_directory(data_dir); !r) return r;
  auto lease = platform::Lease::take(data_dir);
  if (!lease) return std::unexpected(lease.error());
  const fs::path socket_path = platform::endpoint(data_dir, "core");
  // The lease makes this the data directory's only service, so a socket
  // left at the path is replaced even when something still answers on it.
  auto listener = platform::listen_socket(socket_path, platform::ExistingEndpoint::replace_owned);
  if (!listener) return std::unexpected(listener.error());
  struct stat bound {};
  ::stat(socket_path.c_str(), &bound);
  auto repo = repository::Repository::open(data_dir, store_environment());
  if (!repo) return fail(repo.error().message());
  auto services = Services::create(data_dir, *repo);
  if (!services) return std::unexpected(services.error());
  start_notifications(*services, data_dir, *repo, parts.main_loop);
  if (parts.preferences) services->preferences = parts.preferences(data_dir);
  if (parts.agent_hooks) services->hooks = parts.agent_hooks(data_dir, *repo);
  if (parts.dispatcher) services->dispatcher = parts.dispatcher(data_dir, *repo);
  auto runtime = parts.session_runtime(data_dir, *repo);
  // Without inotify the service still runs; file methods then answer
  // without watches, or refuse when the service could not start at all.
  if (auto files = files::FileService::create())
    services->files = std::shared_ptr<files::FileService>(std::move(*files));
  else
    std::fprintf(stderr, "file service unavailable: %s\n", files.error().c_str());
  auto snapshots = std::make_shared<files::SnapshotStores>(data_dir);
  if (!parts.dispatcher)
    services->dispatcher = make_services_dispatcher(DispatcherParts{
        data_dir, *repo, runtime, services->files, snapshots, services->file_permits,
        services->search_permits, services->settings, parts.execution_environment});
  // The integration methods wrap whichever dispatcher serves the rest.
  services->dispatcher = with_integration_methods(std::move(services->dispatcher), data_dir, *repo,
                                                  parts.execution_environment);
  add_notification_methods(*services, parts.main_loop);
  services->dispatcher = with_phone_methods(std::move(services->dispatcher), services->phone);

  // Connections still open at shutdown are ended; the loop is left to the
  // process's end only when its work has not finished within a second.
  auto io_owner = std::make_unique<asio::io_context>(1);
  asio::io_context& io = *io_owner;
  asio::thread_pool blocking(4);
  asio::thread_pool file_work(4), launches(4), restores(2), stops(8);
  auto core = std::make_shared<Core>(data_dir, std::move(*services), build, *repo,
                                     std::move(runtime), io.get_executor(), blocking,
                                     BlockingLanes{&file_work, &launches, &restores, &stops});
  asio::local::stream_protocol::acceptor acceptor(io, asio::local::stream_protocol(),
                                                  listener->release());
  install_desktop_methods(core);
  choose_launches(core, parts.execution_environment);

  asio::post(blocking, [hooks = core->services.hooks] { hooks->reconcile_hooks(); });

  asio::cancellation_signal scan_stop, pulse_stop, awake_stop;
  asio::co_spawn(io, recovery_scan(core),
                 asio::bind_cancellation_slot(scan_stop.slot(), asio::detached));
  asio::co_spawn(io, pulse(core, true),
                 asio::bind_cancellation_slot(pulse_stop.slot(), asio::detached));
  asio::co_spawn(io, keep_awake_loop(core),
                 asio::bind_cancellation_slot(awake_stop.slot(), asio::detached));

  // The relay link runs while phones are paired or an offer is open.
  auto relay_link = remote_link::Link::start(core);

  // Turn snapshots record in the background from here to the end.
  auto turn_snapshots = std::make_unique<TurnSnapshots>(snapshots, *repo);

  Served served;
  asio::co_spawn(io, accept_loop(core, acceptor, served), asio::detached);
  while (!served.done && io.run_one() > 0) {
  }
  // Nothing after this point waits on the user's login shell.
  if (parts.execution_environment) parts.execution_environment->stop();

  scan_stop.emit(asio::cancellation_type::terminal);
  pulse_stop.emit(asio::cancellation_type::terminal);
  awake_stop.emit(asio::cancellation_type::terminal);
  if (relay_link) relay_link->stop();
  boost::system::error_code ignored;
  acceptor.close(ignored);
  if (served.result) {
    // A clean shutdown removes the socket; after a failure it stays for the
    // next start to replace as stale. A socket that another service has
    // bound at the same path since is not ours to remove.
    struct stat now {};
    if (::lstat(socket_path.c_str(), &now) == 0 && now.st_ino == bound.st_ino &&
        now.st_dev == bound.st_dev)
      ::unlink(socket_path.c_str());
  }
  // Connections still running end with the runtime, which gets at most 1 s.
  core->close_connections();
  io.run_for(std::chrono::seconds(1));
  const bool finished = io.stopped();
  io.stop();
  for (asio::thread_pool* pool : {&blocking, &file_work, &launches, &restores, &stops})
    pool->stop();
  for (asio::thread_pool* pool : {&blocking, &file_work, &launches, &restores, &stops})
    pool->join();
  turn_snapshots.reset();
  relay_link.reset();
  core.reset();
  Result<void> result = std::move(served.result);
  if (!finished) (void)io_owner.release();
  return result;
}

}  // namespace tarv::server
