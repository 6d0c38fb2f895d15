#pragma once
// A menu's entries as the user reads them: the labels in order, "—" for a
// separator.

#include <string>
#include <vector>

#include "commands/menu.hpp"

namespace tarv::app::commands {

inline std::vector<std::string> labels(const std::vector<Entry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) {
    if (const auto* i = std::get_if<MenuItem>(&e))
      out.push_back(i->label);
    else
      out.emplace_back("—");
  }
  return out;
}

}  // namespace tarv::app::commands
