#pragma once
// Admission of one channel-0 request frame: the envelope checks in their
// fixed order (the request record, the identity budgets, the JSON-RPC
// version, the handshake, the remote caller's allow-list) and the route the
// admitted request takes. Pure: no I/O, so it can be fed any bytes.

#include <string>
#include <string_view>
#include <variant>

#include "tarv/protocol/rpc_envelope.hpp"

namespace tarv::server {

// Who is on the other end of a connection.
struct Caller {
  enum class Kind { local, phone };
  Kind kind = Kind::local;
  std::string device_id;  // a paired phone's device
  bool can_input = false;

  bool is_phone() const { return kind == Kind::phone; }
  // The paired phone's allow-list (phone_link/allow_list.cpp): true when the
  // method must be refused. A local caller is never refused.
  bool refuses(std::string_view method) const;
};

enum class Route {
  hello,
  desktop_watch,
  session_watch,
  terminal_attach,
  tunnel_open,
  push_register,
  handoff,
  phone_file,
  push_test,
  request_task,
};

struct Admitted {
  protocol::RpcRequest request;
  Route route = Route::request_task;
};

using Admission = std::variant<protocol::EnvelopeRefusal, Admitted>;

Admission admit(std::string_view payload, bool greeted, const Caller& caller);

// The tail of a terminal's text that fits a diagnostic reply: at most
// 786,432 bytes once written as a JSON string; the newest end is kept.
struct DiagnosticText {
  std::string text;
  bool truncated = false;
};
DiagnosticText diagnostic_text(std::string_view text);

}  // namespace tarv::server
