#pragma once
// Typed descriptors of the methods and notifications on channel 0. Each
// method is declared once, next to its records, as
//
//   struct SessionStop : RpcMethod<StopTarget, Launched> {
//     static constexpr std::string_view name = "session.stop";
//     static constexpr MethodTraits traits = desktop_keyed_operation;
//   };
//
// and the method catalogue (method_catalogue.hpp) collects these entries:
// its names, record names and columns all come from the descriptors.
// Methods whose records are the handler's own business take json::Value.

#include <string_view>

namespace tarv::protocol {

// Who calls a method and how its operation is keyed.
struct MethodTraits {
  bool desktop_calls = false;
  // The desktop sends it through the receipt-backed request path (it adds
  // "caller_id" and "request_id" to the params).
  bool desktop_receipt = false;
  // The params record carries "caller_id" and "request_id" of its own.
  bool params_receipt = false;
  // One of the methods whose error data reports the stored receipt's state.
  bool receipt_keyed = false;
};

inline constexpr MethodTraits desktop_query{.desktop_calls = true};
inline constexpr MethodTraits desktop_operation{.desktop_calls = true, .desktop_receipt = true};
inline constexpr MethodTraits desktop_keyed_operation{
    .desktop_calls = true, .desktop_receipt = true, .receipt_keyed = true};
inline constexpr MethodTraits desktop_self_keyed_operation{
    .desktop_calls = true, .params_receipt = true, .receipt_keyed = true};
// Answered for the command-line client, a paired phone and diagnostics.
inline constexpr MethodTraits service_query{};
inline constexpr MethodTraits service_keyed_operation{.receipt_keyed = true};

// Binds a method name (the derived type's `name`) to its records.
template <class P, class R>
struct RpcMethod {
  using Params = P;
  using Result = R;
};

// A notification name (the derived type's `method`) bound to its params record.
template <class P>
struct RpcEvent {
  using Params = P;
};

}  // namespace tarv::protocol
