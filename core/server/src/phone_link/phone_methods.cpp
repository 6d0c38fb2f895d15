#include "phone_link/phone_methods.hpp"

#include "rpc/read_params.hpp"
#include "tarv/json/json.hpp"
#include "tarv/phone/push.hpp"
#include "tarv/phone/remote.hpp"
#include "tarv/protocol/phone_link.hpp"
#include "tarv/protocol/refusal.hpp"

namespace tarv::server {

namespace {

template <class T>
Result<json::Value> answer(phone::Result<T> r) {
  if (!r) {
    Error e(r.error().code);
    if (!r.error().cause.empty()) e.causes.push_back(r.error().cause);
    return std::unexpected(e);
  }
  return json::to_value(*r);
}

class PhoneMethods final : public ServicesDispatcher {
 public:
  PhoneMethods(std::shared_ptr<ServicesDispatcher> next, std::shared_ptr<phone::Remote> remote)
      : next_(std::move(next)), remote_(std::move(remote)) {}

  Result<json::Value> run(std::string_view method, const json::Value& params) override {
    if (method == "remote.pair.begin") return answer(remote_->pair_begin());
    if (method == "remote.pair.answer") {
      auto p = read_params<protocol::RemotePairAnswerParams>(params);
      if (!p) return std::unexpected(p.error());
      return answer(remote_->pair_answer(p->device, p->allow));
    }
    if (method == "remote.devices") return json::to_value(remote_->devices());
    if (method == "remote.revoke") {
      auto p = read_params<protocol::RemoteDeviceRef>(params);
      if (!p) return std::unexpected(p.error());
      return answer(remote_->revoke(p->device));
    }
    if (method == "remote.push.test") {
      auto p = read_params<protocol::RemotePushTestParams>(params);
      if (!p) return std::unexpected(p.error());
      if (!p->device) return fail("remote_device_unknown");
      return answer(phone::send_test(*remote_, *p->device));
    }
    return next_->run(method, params);
  }

 private:
  std::shared_ptr<ServicesDispatcher> next_;
  std::shared_ptr<phone::Remote> remote_;
};

}  // namespace

std::shared_ptr<ServicesDispatcher> with_phone_methods(std::shared_ptr<ServicesDispatcher> next,
                                                       std::shared_ptr<phone::Remote> remote) {
  if (!remote) return next;
  return std::make_shared<PhoneMethods>(std::move(next), std::move(remote));
}

}  // namespace tarv::server
