// The pane state's keys in the view-state file "desktop-view.json".

#include "panes/boards.hpp"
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

}  // namespace tarv::app::panes
