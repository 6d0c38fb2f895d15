#pragma once
// The service's background loops: the recovery scan (on changes) and the
// pulse (hook inbox, terminal reports, turn sweep: on events and due times,
// with a slow pass in case a wake-up is missed).

#include <memory>

#include <boost/asio/awaitable.hpp>

namespace tarv::server {

class Core;

boost::asio::awaitable<void> recovery_scan(std::shared_ptr<Core> core);
boost::asio::awaitable<void> pulse(std::shared_ptr<Core> core, bool repair_hooks);

}  // namespace tarv::server
