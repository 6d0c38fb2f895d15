#pragma once
// The service's background loops: the recovery scan (every 2 s) and the
// pulse (every 300 ms: hook inbox, terminal reports, turn sweep).

#include <memory>

#include <boost/asio/awaitable.hpp>

namespace tarv::server {

class Core;

boost::asio::awaitable<void> recovery_scan(std::shared_ptr<Core> core);
boost::asio::awaitable<void> pulse(std::shared_ptr<Core> core, bool repair_hooks);

}  // namespace tarv::server
