// The C interface of kitty graphics: the process-wide PNG decoder, the
// image store, its images and its placements.

#include <atomic>
#include <cstring>

#include "kitty_graphics.hpp"
#include "virarez_allocated.hpp"
#include "virarez_terminal.hpp"

static_assert(sizeof(VirarezKittyPlacementRenderInfo) == 56);

using tarv::vt::KittyGraphics;
using tarv::vt::KittyImage;
using tarv::vt::KittyPlacement;

struct VirarezKittyGraphicsPlacementIterator {
  VirarezAllocator allocator;
  const KittyGraphics* graphics = nullptr;
  std::vector<KittyPlacement> placements;  // a copy: the store may change under a host
  std::size_t next = 0;                    // index of the placement after the current one
};

namespace {

// The decoder hosts register once per process; terminals on any thread
// read it, so it is kept in atomics.
std::atomic<VirarezSysDecodePngFn> g_decode_png{nullptr};
std::atomic<void*> g_decode_userdata{nullptr};

KittyGraphics* store_of(VirarezKittyGraphics* g) { return reinterpret_cast<KittyGraphics*>(g); }
const KittyImage* image_of(const VirarezKittyGraphicsImage* i) {
  return reinterpret_cast<const KittyImage*>(i);
}

template <class T>
void put(void* out, const T& value) {
  std::memcpy(out, &value, sizeof value);
}

const KittyPlacement* current(const VirarezKittyGraphicsPlacementIterator* it) {
  if (!it || it->next == 0 || it->next > it->placements.size()) return nullptr;
  return &it->placements[it->next - 1];
}

}  // namespace

bool virarez_sys_decode_png(const VirarezAllocator& allocator, std::span<const std::uint8_t> png,
                            std::uint32_t& width, std::uint32_t& height,
                            std::vector<std::uint8_t>& rgba) {
  const VirarezSysDecodePngFn decode = g_decode_png.load();
  if (!decode) return false;
  VirarezSysImage out{};
  if (!decode(g_decode_userdata.load(), &allocator, png.data(), png.size(), &out)) return false;
  // The decoder's buffer is released whatever happens next.
  struct Release {
    const VirarezAllocator& a;
    VirarezSysImage& image;
    ~Release() { virarez_free(&a, image.data, image.data_len); }
  } release{allocator, out};
  constexpr std::uint64_t kMaxSide = KittyGraphics::kMaxSide;
  if (!out.data || out.width == 0 || out.height == 0 || out.width > kMaxSide ||
      out.height > kMaxSide || out.data_len != std::uint64_t{out.width} * out.height * 4)
    return false;
  rgba.assign(out.data, out.data + out.data_len);
  width = out.width;
  height = out.height;
  return true;
}

extern "C" {

int virarez_sys_set(int option, const void* value) {
  switch (option) {
    case VIRAREZ_SYS_USERDATA: g_decode_userdata.store(const_cast<void*>(value)); break;
    case VIRAREZ_SYS_DECODE_PNG:
      g_decode_png.store(reinterpret_cast<VirarezSysDecodePngFn>(const_cast<void*>(value)));
      break;
    default: return VIRAREZ_INVALID_VALUE;
  }
  return VIRAREZ_SUCCESS;
}

int virarez_kitty_graphics_get(VirarezKittyGraphics* graphics, int key, void* out) {
  if (!graphics || !out) return VIRAREZ_INVALID_VALUE;
  const KittyGraphics& g = *store_of(graphics);
  switch (key) {
    case VIRAREZ_KITTY_GRAPHICS_PLACEMENTS: {
      auto* it = static_cast<VirarezKittyGraphicsPlacementIterator*>(out);
      try {
        it->placements = g.placements();
      } catch (const std::bad_alloc&) {
        return VIRAREZ_OUT_OF_MEMORY;
      }
      it->graphics = &g;
      it->next = 0;
      break;
    }
    case VIRAREZ_KITTY_GRAPHICS_IMAGE_COUNT: put(out, g.images().size()); break;
    case VIRAREZ_KITTY_GRAPHICS_BYTES: put(out, g.used()); break;
    case VIRAREZ_KITTY_GRAPHICS_BUDGET: put(out, g.budget()); break;
    default: return VIRAREZ_INVALID_VALUE;
  }
  return VIRAREZ_SUCCESS;
}

const VirarezKittyGraphicsImage* virarez_kitty_graphics_image(VirarezKittyGraphics* graphics,
                                                              uint32_t id) {
  if (!graphics) return nullptr;
  return reinterpret_cast<const VirarezKittyGraphicsImage*>(store_of(graphics)->image(id));
}

int virarez_kitty_graphics_image_get(const VirarezKittyGraphicsImage* image, int key, void* out) {
  if (!image || !out) return VIRAREZ_INVALID_VALUE;
  const KittyImage& i = *image_of(image);
  switch (key) {
    case VIRAREZ_KITTY_IMAGE_ID: put(out, i.id); break;
    case VIRAREZ_KITTY_IMAGE_NUMBER: put(out, i.number); break;
    case VIRAREZ_KITTY_IMAGE_WIDTH: put(out, i.width); break;
    case VIRAREZ_KITTY_IMAGE_HEIGHT: put(out, i.height); break;
    case VIRAREZ_KITTY_IMAGE_FORMAT: put(out, static_cast<std::uint8_t>(i.format)); break;
    case VIRAREZ_KITTY_IMAGE_DATA: put(out, static_cast<const uint8_t*>(i.pixels.data())); break;
    case VIRAREZ_KITTY_IMAGE_DATA_LEN: put(out, i.pixels.size()); break;
    case VIRAREZ_KITTY_IMAGE_STAMP: put(out, i.stamp); break;
    default: return VIRAREZ_INVALID_VALUE;
  }
  return VIRAREZ_SUCCESS;
}

int virarez_kitty_graphics_placement_iterator_new(const VirarezAllocator* allocator,
                                                  VirarezKittyGraphicsPlacementIterator** out) {
  return virarez_create(allocator, out);
}

void virarez_kitty_graphics_placement_iterator_free(VirarezKittyGraphicsPlacementIterator* it) {
  virarez_destroy(it);
}

bool virarez_kitty_graphics_placement_vezu(VirarezKittyGraphicsPlacementIterator* it) {
  if (!it || it->next >= it->placements.size()) {
    if (it) it->next = it->placements.size() + 1;
    return false;
  }
  ++it->next;
  return true;
}

int virarez_kitty_graphics_placement_get(const VirarezKittyGraphicsPlacementIterator* it, int key,
                                         void* out) {
  const KittyPlacement* p = current(it);
  if (!p || !out) return VIRAREZ_INVALID_VALUE;
  switch (key) {
    case VIRAREZ_KITTY_PLACEMENT_IMAGE_ID: put(out, p->image_id); break;
    case VIRAREZ_KITTY_PLACEMENT_ID: put(out, p->placement_id); break;
    case VIRAREZ_KITTY_PLACEMENT_VIRTUAL: put(out, p->is_virtual); break;
    case VIRAREZ_KITTY_PLACEMENT_OFFSET: {
      const std::uint32_t v[2] = {p->offset_x, p->offset_y};
      std::memcpy(out, v, sizeof v);
      break;
    }
    case VIRAREZ_KITTY_PLACEMENT_SOURCE: {
      const std::uint32_t v[4] = {p->src_x, p->src_y, p->src_w, p->src_h};
      std::memcpy(out, v, sizeof v);
      break;
    }
    case VIRAREZ_KITTY_PLACEMENT_COLUMNS: put(out, p->columns); break;
    case VIRAREZ_KITTY_PLACEMENT_ROWS: put(out, p->rows); break;
    case VIRAREZ_KITTY_PLACEMENT_Z: put(out, p->z); break;
    default: return VIRAREZ_INVALID_VALUE;
  }
  return VIRAREZ_SUCCESS;
}

int virarez_kitty_graphics_placement_render_info(const VirarezKittyGraphicsPlacementIterator* it,
                                                 VirarezTerminal* terminal,
                                                 VirarezKittyPlacementRenderInfo* out) {
  const KittyPlacement* p = current(it);
  if (!p || !terminal || !out || !it->graphics) return VIRAREZ_INVALID_VALUE;
  if (out->size != 0 && out->size < sizeof(VirarezKittyPlacementRenderInfo))
    return VIRAREZ_INVALID_VALUE;
  if (p->is_virtual) return VIRAREZ_NO_VALUE;
  const KittyImage* image = it->graphics->image(p->image_id);
  if (!image) return VIRAREZ_NO_VALUE;
  const auto& t = terminal->term;
  const auto g = KittyGraphics::geometry(*p, *image, t.cell_width(), t.cell_height());
  if (!g) return VIRAREZ_NO_VALUE;
  const tarv::vt::PinResolver pins(t.screen().pages());
  const auto at = pins.point(p->pin);
  if (!at) return VIRAREZ_NO_VALUE;  // its rows left the scrollback
  const std::int64_t top = static_cast<std::int64_t>(terminal->viewer.viewport.top(t));
  const std::int64_t row = static_cast<std::int64_t>(at->row) - top;
  VirarezKittyPlacementRenderInfo info{};
  info.size = sizeof info;
  info.visible = row < t.rows() && row + g->rows > 0 && at->x < t.cols();
  info.viewport_col = at->x;
  info.viewport_row =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(row, INT32_MIN, INT32_MAX));
  info.width = g->width;
  info.height = g->height;
  info.src_x = g->src_x;
  info.src_y = g->src_y;
  info.src_w = g->src_w;
  info.src_h = g->src_h;
  info.offset_x = p->offset_x;
  info.offset_y = p->offset_y;
  *out = info;
  return VIRAREZ_SUCCESS;
}

}  // extern "C"
