#pragma once
// A service of its own for one desktop benchmark: a private folder with a
// data directory and a project, the process's environment pointed at it,
// and a client connected through the bridge. Dropped, it shuts the service
// down with its sessions and removes the folder.

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "private_environment.hpp"
#include "tarv/client/core_client.hpp"
#include "tarv/client/methods.hpp"
#include "tarv/client/operations.hpp"

namespace tarv::bench {

class ServiceScratch {
 public:
  // `core` is the service executable; `pattern` names the folder
  // ("/tmp/tarv-bench-x-XXXXXX").
  ServiceScratch(const std::string& core, std::string pattern) {
    if (!::mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
    for (auto d : {data(), project()}) std::filesystem::create_directories(d);
    std::filesystem::permissions(data(), std::filesystem::perms::owner_all);
    use_private_environment(root_);
    ::setenv("TARV_DATA_DIR", data().c_str(), 1);
    auto connected = client::CoreClient::connect(core, data());
    if (!connected) std::abort();
    client_ = std::move(*connected);
  }
  ~ServiceScratch() {
    json::Object stop;
    stop.set("stop_sessions", json::Value(true));
    (void)client_->request("core.shutdown", json::Value(std::move(stop)));
    client_->close();
    // The service may still be writing while it ends: try again briefly.
    std::error_code ignored;
    for (int attempt = 0; attempt < 50; ++attempt) {
      std::filesystem::remove_all(root_, ignored);
      if (!std::filesystem::exists(root_)) break;
      ::usleep(100'000);
    }
  }
  ServiceScratch(const ServiceScratch&) = delete;
  ServiceScratch& operator=(const ServiceScratch&) = delete;

  std::filesystem::path data() const { return root_ / "data"; }
  std::filesystem::path project() const { return root_ / "project"; }

  // Opens `n` sessions running `program` in the project; returns the last
  // launch id.
  std::string open(int n, const std::string& program) {
    std::string last;
    for (int i = 0; i < n; ++i) {
      auto params = api::session_open_request(api::request_id(), project().string(), program, {},
                                              std::nullopt, std::nullopt);
      auto opened =
          api::operation_request<client::SessionOpen>(*client_, params, params.request_id);
      if (!opened) std::abort();
      last = opened->session.launch_id;
    }
    return last;
  }

 private:
  std::filesystem::path root_;
  std::shared_ptr<client::CoreClient> client_;
};

}  // namespace tarv::bench
