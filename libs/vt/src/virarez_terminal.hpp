#pragma once
// The object behind a C terminal handle, shared by the C entries.

#include <cstdint>
#include <span>
#include <vector>

#include "continuation.hpp"
#include "tarv/vt/terminal.hpp"
#include "tarv/vt/virarez.h"
#include "viewer_state.hpp"
#include "virarez_allocated.hpp"

using tarv::vt::Terminal;

struct VirarezTerminal {
  VirarezAllocator allocator;
  Terminal term;
  void* userdata = nullptr;
  VirarezWritePtyFn write_pty = nullptr;
  VirarezNotifyFn bell = nullptr;
  VirarezNotifyFn title_changed = nullptr;
  VirarezNotifyFn pwd_changed = nullptr;
  VirarezColorSchemeFn color_scheme = nullptr;
  VirarezDeviceAttributesFn device_attributes = nullptr;
  VirarezSizeReportFn size_report = nullptr;
  VirarezClipboardWriteFn clipboard_write = nullptr;
  VirarezRenderHoldFn render_hold = nullptr;
  VirarezOscFn osc = nullptr;
  VirarezProgramStatusFn program_status = nullptr;
  VirarezLogFn log = nullptr;

  // Pending input kept for continuations (option 31).
  tarv::vt::ContinuationTracker continuation;

  // The viewer's side: viewport, selection, synchronized-output holds.
  tarv::vt::ViewerState viewer;

  // The allocator is set by virarez_create.
  VirarezTerminal(std::uint16_t cols, std::uint16_t rows) : allocator{}, term(cols, rows) {
    install_callbacks();
  }
  // Wraps a terminal built elsewhere (a decoded snapshot).
  VirarezTerminal(const VirarezAllocator& a, Terminal&& t) : allocator(a), term(std::move(t)) {
    install_callbacks();
  }
  VirarezTerminal(const VirarezTerminal&) = delete;
  VirarezTerminal& operator=(const VirarezTerminal&) = delete;

  // Program output, with the continuation tracked after each chunk.
  void write(std::span<const std::uint8_t> bytes) {
    term.write(bytes);
    if (continuation.enabled()) continuation.track(term.parser(), bytes);
  }

  // The C++ callbacks stay installed for the handle's whole life and look
  // up the C function pointer at call time, so setting an option is just
  // storing a pointer.
  void install_callbacks();
  // Option 46: reports go to `fn`; NULL hands OSC 7501 back to the OSC hook.
  void set_program_status(VirarezProgramStatusFn fn);
};

// Options and keys of the viewer's side (virarez_view.cpp); VIRAREZ_INVALID_VALUE
// for anything else.
int virarez_view_set(VirarezTerminal* terminal, int option, const void* value);
int virarez_view_get(VirarezTerminal* terminal, int key, void* out);

// --- kitty graphics ----------------------------------------------------------
// Decodes a PNG with the process-wide decoder (virarez_sys_set), the
// pixels allocated with `allocator`; false without a decoder or when it
// refuses the data or reports a size its pixels do not match.
bool virarez_sys_decode_png(const VirarezAllocator& allocator, std::span<const std::uint8_t> png,
                            std::uint32_t& width, std::uint32_t& height,
                            std::vector<std::uint8_t>& rgba);
// --- end of kitty graphics ---------------------------------------------------

// --- repainting for a new viewer (virarez_repaint.cpp) ---
// Colour keys of virarez_terminal_get; VIRAREZ_INVALID_VALUE for any other key.
int virarez_repaint_get(VirarezTerminal* terminal, int key, void* out);
// --- end of repainting ---
