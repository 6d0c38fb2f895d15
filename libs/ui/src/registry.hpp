#pragma once

#include <deque>
#include <functional>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "tarv/ui/entity.hpp"

namespace tarv::ui::detail {

struct Registry {
  App* app = nullptr;
  Executor* executor = nullptr;
  EntityId next_id = 1;
  std::uint64_t next_key = 1;
  int depth = 0;
  bool flushing = false;
  // Told about every notify (0 for globals): windows schedule a frame.
  std::function<void(EntityId)> on_notify;

  struct Record {
    std::uint64_t key;
    EntityId owner;
    std::type_index type;
    std::function<void()> fn;
    std::function<void(const void*)> event_fn;
  };
  std::unordered_map<EntityId, std::vector<Record>> observers;
  std::unordered_map<EntityId, std::vector<Record>> subscribers;
  std::unordered_map<std::type_index, std::vector<Record>> global_observers;

  struct Effect {
    enum Kind { Notify, Emit, Global, Deferred } kind;
    EntityId id;
    std::type_index type;
    std::shared_ptr<const void> event;
    std::function<void()> fn;
  };
  std::deque<Effect> effects;

  void flush();
};

std::uint64_t registry_observe_global(Registry& r, std::type_index type, std::function<void()> fn);
void registry_notify_global(Registry& r, std::type_index type);
void registry_defer(Registry& r, std::function<void()> fn);

}  // namespace tarv::ui::detail
