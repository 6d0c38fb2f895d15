#include "tarv/protocol/facts.hpp"

#include <cmath>

#include "tarv/protocol/stream_payloads.hpp"

namespace tarv::protocol {

std::expected<void, std::error_code> DisplayFacts::validate() const {
  const auto cell_ok = [](std::uint32_t pixels) { return pixels >= 1 && pixels <= 512; };
  const bool scale_ok = !scale || (std::isfinite(*scale) && *scale > 0.0F && *scale <= 16.0F);
  if (!cell_ok(cell_width) || !cell_ok(cell_height) || !scale_ok) {
    return std::unexpected(make_error_code(StreamErrc::InvalidDisplayFacts));
  }
  return {};
}

const json::RecordDescriptor& json_record(json::Tag<DisplayFacts>) {
  static const auto d = json::Record<DisplayFacts>("DisplayFacts")
                            .field("cell_width", &DisplayFacts::cell_width)
                            .field("cell_height", &DisplayFacts::cell_height)
                            .field("scale", &DisplayFacts::scale, json::omittable)
                            .field("foreground", &DisplayFacts::foreground)
                            .field("background", &DisplayFacts::background)
                            .build();
  return d;
}

const json::EnumDescriptor& json_enum(json::Tag<InterruptKey>) {
  static const auto d = json::Enum<InterruptKey>("InterruptKey")
                            .value(InterruptKey::Esc, "esc")
                            .value(InterruptKey::CtrlC, "ctrl_c")
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<InputSubmit>) {
  static const auto d = json::Record<InputSubmit>("Submit")
                            .field("prompt", &InputSubmit::prompt, json::defaulted)
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<InputInterrupt>) {
  static const auto d =
      json::Record<InputInterrupt>("Interrupt").field("key", &InputInterrupt::key).build();
  return d;
}

const json::UnionDescriptor& json_union(json::Tag<InputFact>) {
  static const auto d = json::TaggedUnion<InputFact>("InputFact", "kind")
                            .variant("submit", "Submit")
                            .variant("choice", "Choice")
                            .variant("interrupt", "Interrupt")
                            .build();
  return d;
}

const json::RecordDescriptor& json_record(json::Tag<SizeOwner>) {
  static const auto d =
      json::Record<SizeOwner>("SizeOwner").field("remote", &SizeOwner::remote).build();
  return d;
}

const json::UnionDescriptor& json_union(json::Tag<CoreNotice>) {
  static const auto d = json::TaggedUnion<CoreNotice>("CoreNotice", "kind")
                            .variant("input_rejected", "InputRejected")
                            .variant("size_owner", "SizeOwner")
                            .variant("direct", "DirectPath")
                            .build();
  return d;
}

const json::UnionDescriptor& json_union(json::Tag<ViewerNotice>) {
  static const auto d = json::TaggedUnion<ViewerNotice>("ViewerNotice", "kind")
                            .variant("direct_input", "DirectInput")
                            .build();
  return d;
}

const json::UnionDescriptor& json_union(json::Tag<ViewerFact>) {
  static const auto d = json::UntaggedUnion<ViewerFact>("ViewerFact").build();
  return d;
}

const json::UnionDescriptor& json_union(json::Tag<CoreFact>) {
  static const auto d = json::UntaggedUnion<CoreFact>("CoreFact").build();
  return d;
}

json::Result<ViewerFact> read_viewer_fact(std::string_view payload) {
  return json::from_bytes<ViewerFact>(payload);
}

json::Result<CoreFact> read_core_fact(std::string_view payload) {
  return json::from_bytes<CoreFact>(payload);
}

std::string display_facts_text(const DisplayFacts& facts) { return json::to_text(facts); }

Frame display_facts_frame(std::uint32_t channel, const DisplayFacts& facts) {
  const auto text = display_facts_text(facts);
  return {channel, frame_kind::facts, Bytes(text.begin(), text.end())};
}

std::expected<Frame, std::error_code> input_fact_frame(std::uint32_t channel,
                                                       const InputFact& fact) {
  return viewer_facts_frame(channel, json::to_text(fact));
}

Frame notice_frame(std::uint32_t channel, const CoreNotice& notice) {
  const auto text = json::to_text(notice);
  return {channel, frame_kind::facts, Bytes(text.begin(), text.end())};
}

}  // namespace tarv::protocol
