#include "tarv/protocol/frame_error.hpp"

#include <string>

namespace tarv::protocol {
namespace {

class FrameCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tarv.frame"; }

  std::string message(int value) const override {
    switch (static_cast<FrameErrc>(value)) {
      case FrameErrc::payload_budget: return "frame exceeds payload budget";
      case FrameErrc::kind_channel_length: return "invalid frame kind, channel or length";
      case FrameErrc::control_payload: return "invalid terminal control payload";
      case FrameErrc::early_eof: return "early eof";
      case FrameErrc::write_zero: return "write zero";
    }
    return "unknown frame error";
  }
};

}  // namespace

const std::error_category& frame_category() noexcept {
  static const FrameCategory category;
  return category;
}

std::error_code make_error_code(FrameErrc e) noexcept {
  return {static_cast<int>(e), frame_category()};
}

IoErrorKind io_error_kind(const std::error_code& ec) noexcept {
  if (ec.category() != frame_category()) return IoErrorKind::other;
  switch (static_cast<FrameErrc>(ec.value())) {
    case FrameErrc::early_eof: return IoErrorKind::unexpected_eof;
    case FrameErrc::write_zero: return IoErrorKind::write_zero;
    default: return IoErrorKind::invalid_data;
  }
}

}  // namespace tarv::protocol
