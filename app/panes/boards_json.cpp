// The pane state's keys in the view-state file "desktop-view.json".

#include "panes/boards.hpp"
#include "tarv/json/json.hpp"
#include "tarv/json/record.hpp"

namespace tarv::app::panes {

const json::RecordDescriptor& json_record(json::Tag<Boards>) {
  static const auto d = json::Record<Boards>("Boards")
                            .field("layouts", &Boards::layouts, json::defaulted)
                            .field("wall", &Boards::wall)
                            .field("wall_open", &Boards::wall_open, json::defaulted)
                            .field("wall_return", &Boards::wall_return)
                            .build();
  return d;
}

SavedBoards read_saved_boards(std::string_view file_bytes) {
  auto read = json::from_bytes<Boards>(file_bytes);
  if (!read) return {Boards{}, read.error()};
  // wall_return is kept only while the wall is open.
  if (!read->wall_open) read->wall_return.reset();
  return {std::move(*read), std::nullopt};
}

}  // namespace tarv::app::panes
