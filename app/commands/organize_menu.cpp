#include "commands/organize_menu.hpp"

#include <type_traits>
#include <variant>

namespace tarv::app::commands {

namespace {

constexpr unsigned char no_reminder = 3;

}  // namespace

organize::OrganizeAction organize_action(const Organize& c) {
  switch (c.change) {
    case 0: return organize::Pin{c.value != 0};
    case 1: return organize::MarkUnread{c.value != 0};
    case 2:
      if (c.value < no_reminder)
        return organize::HideForNow{static_cast<organize::Remind>(c.value)};
      if (c.value == no_reminder) return organize::HideForNow{};
      break;
    default: break;
  }
  return organize::PutBack{};
}

Organize organize_command(const std::string& launch, const organize::OrganizeAction& action) {
  return std::visit(
      [&](const auto& a) -> Organize {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, organize::Pin>)
          return {launch, 0, static_cast<unsigned char>(a.pinned)};
        else if constexpr (std::is_same_v<A, organize::MarkUnread>)
          return {launch, 1, static_cast<unsigned char>(a.unread)};
        else if constexpr (std::is_same_v<A, organize::HideForNow>)
          return {launch, 2, a.remind ? static_cast<unsigned char>(*a.remind) : no_reminder};
        else
          return {launch, 3, 0};
      },
      action);
}

std::vector<Entry> remind_entries(std::span<const organize::Remind> offered, std::int64_t now,
                                  const std::string& launch) {
  std::vector<Entry> out;
  for (auto choice : offered)
    out.push_back(item(organize::remind_label(choice, now), "icons/bell.svg",
                       organize_command(launch, organize::HideForNow{choice})));
  return out;
}

}  // namespace tarv::app::commands
