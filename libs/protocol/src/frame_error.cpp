#include "tarv/protocol/frame_error.hpp"

#include <string>

namespace tarv::protocol {
namespace {

class FrameCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tarv.frame"; }

  std::string message(int value) const override {
    switch (static_cast<FrameErrc>(value)) {
      case FrameErrc::PayloadBudget: return "frame exceeds payload budget";
      case FrameErrc::KindChannelLength: return "invalid frame kind, channel or length";
      case FrameErrc::ControlPayload: return "invalid terminal control payload";
      case FrameErrc::EarlyEof: return "early eof";
      case FrameErrc::WriteZero: return "write zero";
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
  if (ec.category() != frame_category()) return IoErrorKind::Other;
  switch (static_cast<FrameErrc>(ec.value())) {
    case FrameErrc::EarlyEof: return IoErrorKind::UnexpectedEof;
    case FrameErrc::WriteZero: return IoErrorKind::WriteZero;
    default: return IoErrorKind::InvalidData;
  }
}

}  // namespace tarv::protocol
