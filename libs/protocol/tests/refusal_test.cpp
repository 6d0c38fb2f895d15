#include "tarv/protocol/refusal.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tarv::protocol {
namespace {

TEST(Refusal, EveryCodeNamesItsOwnValue) {
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < Refusal::count; ++i) {
    const Refusal refusal(static_cast<Refusal::Value>(i));
    const auto code = refusal.code();
    EXPECT_TRUE(seen.insert(code).second) << "duplicate code " << code;
    EXPECT_EQ(Refusal::of(code), refusal) << code;
    EXPECT_EQ(code.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_"),
              std::string_view::npos);
  }
}

TEST(Refusal, CategorySizes) {
  std::array<int, 11> sizes{};
  for (std::size_t i = 0; i < Refusal::count; ++i) {
    ++sizes[static_cast<std::size_t>(Refusal(static_cast<Refusal::Value>(i)).kind())];
  }
  EXPECT_EQ(sizes, (std::array<int, 11>{28, 6, 3, 35, 11, 13, 2, 10, 16, 20, 6}));
}

TEST(Refusal, SomeCategories) {
  const std::vector<std::pair<Refusal, RefusalKind>> cases{
      {Refusal::archive_launch_replaced, RefusalKind::Stale},
      {Refusal::navigation_launch_mismatch, RefusalKind::Stale},
      {Refusal::workspace_stop_not_confirmed, RefusalKind::Unconfirmed},
      {Refusal::resume_identity_not_verified, RefusalKind::Unverified},
      {Refusal::invalid_params, RefusalKind::Invalid},
      {Refusal::handoff_material_timeout, RefusalKind::Busy},
      {Refusal::viewer_limit, RefusalKind::Limit},
      {Refusal::file_conflict, RefusalKind::Conflict},
      {Refusal::method_not_found, RefusalKind::Unsupported},
      {Refusal::handoff_target_unavailable, RefusalKind::Unavailable},
      {Refusal::automatic_input_not_authorized, RefusalKind::NotAllowed},
      {Refusal::handoff_delivery_timeout, RefusalKind::Uncertain},
  };
  for (const auto& [refusal, kind] : cases) EXPECT_EQ(refusal.kind(), kind) << refusal.code();
}

TEST(Refusal, LookupFromMessage) {
  const std::vector<std::pair<std::string, std::optional<Refusal>>> cases{
      {"live_session_limit: stop a running session before starting another (limit 8)",
       Refusal::live_session_limit},
      {"file_conflict", Refusal::file_conflict},
      {"  file_conflict\t", Refusal::file_conflict},
      {"\xE3\x80\x80" "file_conflict\xC2\xA0: x", Refusal::file_conflict},  // Unicode blanks
      {"FILE_CONFLICT", std::nullopt},
      {"file_conflict:", Refusal::file_conflict},
      {"file_conflict: external changes must be reloaded before saving", Refusal::file_conflict},
      {"workspace_path_required", Refusal::invalid_params},
      {"settings_patch_required: the patch is missing", Refusal::invalid_params},
      {"_required", Refusal::invalid_params},
      {"required", std::nullopt},
      {"_require", std::nullopt},
      {"workspace_path_require", std::nullopt},
      {"method_not_public", std::nullopt},
      {"method_not_found: files.frobnicate", Refusal::method_not_found},
      {"", std::nullopt},
      {":", std::nullopt},
      {": file_conflict", std::nullopt},
      {"file_conflict extra", std::nullopt},
  };
  for (const auto& [message, expected] : cases) {
    EXPECT_EQ(Refusal::of(message), expected) << '"' << message << '"';
  }
}

}  // namespace
}  // namespace tarv::protocol
