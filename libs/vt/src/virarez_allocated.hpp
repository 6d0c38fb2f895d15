#pragma once
// Objects behind C handles live in memory from the caller's allocator
// (malloc/free when none is given) and keep that allocator in their
// `allocator` member, so that freeing a handle needs nothing but the handle.

#include <new>
#include <utility>

#include "tarv/vt/virarez.h"

// A copy of the allocator with NULL or incomplete ones replaced by malloc/free.
VirarezAllocator virarez_resolve_allocator(const VirarezAllocator* a);

// Allocates and builds a T from `args` into *out: VIRAREZ_OUT_OF_MEMORY
// when the allocator or T's construction runs out, with nothing left
// allocated.
template <class T, class... Args>
int virarez_create(const VirarezAllocator* allocator, T** out, Args&&... args) {
  if (!out) return VIRAREZ_INVALID_VALUE;
  *out = nullptr;
  const VirarezAllocator a = virarez_resolve_allocator(allocator);
  void* memory = a.alloc(a.ctx, sizeof(T));
  if (!memory) return VIRAREZ_OUT_OF_MEMORY;
  try {
    *out = new (memory) T(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    a.free(a.ctx, memory, sizeof(T));
    return VIRAREZ_OUT_OF_MEMORY;
  }
  (*out)->allocator = a;
  return VIRAREZ_SUCCESS;
}

// Ends an object made with its own allocator and gives its memory back;
// NULL is ignored.
template <class T>
void virarez_destroy(T* object) {
  if (!object) return;
  const VirarezAllocator a = object->allocator;
  object->~T();
  a.free(a.ctx, object, sizeof(T));
}
