/* The terminal engine's C interface.
 *
 * A terminal handle owns one terminal; every call on a handle must come
 * from the thread that owns it, and callbacks run synchronously inside the
 * call that triggers them (virarez_terminal_vt_write, _resize, _set).
 *
 * Memory: functions that create objects or hand out buffers take an
 * allocator; NULL means the C library's malloc and free. A buffer handed
 * out is released with virarez_free and the same allocator.
 *
 * Results: 0 on success, a negative VIRAREZ_* code otherwise. */
#ifndef TARV_VT_VIRAREZ_H
#define TARV_VT_VIRAREZ_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* --- result codes ------------------------------------------------------- */
#define VIRAREZ_SUCCESS 0
#define VIRAREZ_OUT_OF_MEMORY (-1)
#define VIRAREZ_INVALID_VALUE (-2)
#define VIRAREZ_NO_VALUE (-3)      /* the asked-for value does not exist (yet) */
#define VIRAREZ_OUT_OF_SPACE (-4)  /* a caller's buffer is too small */
#define VIRAREZ_END_OF_STREAM (-5) /* input ended early */
#define VIRAREZ_OVERFLOW                                               \
  (-6) /* a length or count is too large for its field; a continuation \
        * longer than the decoder's continuation limit */

/* --- memory --------------------------------------------------------------- */
typedef struct VirarezAllocator {
  void* ctx;
  /* Returns len bytes aligned for any standard type, or NULL. */
  void* (*alloc)(void* ctx, size_t len);
  void (*free)(void* ctx, void* ptr, size_t len);
} VirarezAllocator;

void* virarez_alloc(const VirarezAllocator* allocator, size_t len);
/* Releases a buffer obtained from this interface; NULL is ignored. */
void virarez_free(const VirarezAllocator* allocator, void* ptr, size_t len);

/* --- plain values ----------------------------------------------------------- */
typedef struct VirarezRgb {
  uint8_t r, g, b;
} VirarezRgb;

/* A borrowed byte range, valid until the next call on the same handle. */
typedef struct VirarezString {
  const uint8_t* ptr;
  size_t len;
} VirarezString;

/* A mode: DEC private modes by their number, ANSI modes by their number
 * with VIRAREZ_MODE_ANSI added. */
#define VIRAREZ_MODE_ANSI 0x8000u
typedef struct VirarezModeSetting {
  uint16_t mode;
  bool enabled;
} VirarezModeSetting;

typedef struct VirarezDeviceAttributes {
  uint16_t conformance_level; /* DA1 */
  uint16_t features[16];
  size_t feature_count;
  uint16_t device_type; /* DA2 */
  uint16_t firmware_version;
  uint16_t rom_cartridge;
  uint32_t unit_id; /* DA3 */
} VirarezDeviceAttributes;

typedef struct VirarezSizeReport {
  uint16_t rows, cols;
  uint32_t cell_width, cell_height; /* pixels */
} VirarezSizeReport;

typedef struct VirarezClipboardItem {
  const uint8_t* mime;
  size_t mime_len;
  const uint8_t* data;
  size_t data_len;
} VirarezClipboardItem;

typedef struct VirarezClipboardRequest {
  size_t size;   /* sizeof(VirarezClipboardRequest): 72 */
  uint32_t kind; /* 0 the clipboard, 1 the primary selection */
  const VirarezClipboardItem* items;
  size_t item_count;
  uint64_t reserved[5]; /* zero; room for more without changing the size */
} VirarezClipboardRequest;

/* --- terminal ----------------------------------------------------------------- */
typedef struct VirarezTerminal VirarezTerminal;

typedef void (*VirarezWritePtyFn)(VirarezTerminal*, void* userdata, const uint8_t* bytes,
                                  size_t len);
typedef void (*VirarezNotifyFn)(VirarezTerminal*, void* userdata);
/* Answer callbacks fill *out and return true, or return false for "no answer". */
typedef bool (*VirarezColorSchemeFn)(VirarezTerminal*, void* userdata,
                                     uint8_t* out /* 1 dark, 2 light */);
typedef bool (*VirarezDeviceAttributesFn)(VirarezTerminal*, void* userdata,
                                          VirarezDeviceAttributes* out);
typedef bool (*VirarezSizeReportFn)(VirarezTerminal*, void* userdata, VirarezSizeReport* out);
typedef void (*VirarezClipboardWriteFn)(VirarezTerminal*, void* userdata,
                                        const VirarezClipboardRequest*);
typedef void (*VirarezRenderHoldFn)(VirarezTerminal*, void* userdata, bool begin);
typedef void (*VirarezOscFn)(VirarezTerminal*, void* userdata, uint32_t number,
                             const uint8_t* payload, size_t len, uint8_t terminator);

/* One OSC 7501 program-status report. Strings are UTF-8 without a
 * terminator, never NULL (an empty one has length 0), and valid only
 * during the callback. */
typedef struct VirarezProgramStatusReport {
  uint64_t size;    /* sizeof(VirarezProgramStatusReport) */
  uint32_t state;   /* 0 idle, 1 working, 2 done, 3 blocked, 4 error, 5 clear */
  uint32_t kind;    /* 0 none, 1 permission, 2 question, 3 auth (only when blocked) */
  uint8_t progress; /* 0 to 100, 255 for none */
  VirarezString id;
  VirarezString app;
  VirarezString title;
  VirarezString message;
} VirarezProgramStatusReport;
typedef void (*VirarezProgramStatusFn)(VirarezTerminal*, void* userdata,
                                       const VirarezProgramStatusReport*);

/* One warning of the terminal's own (a sequence it refused): its level (1
 * warning), the part that speaks ("osc_program_status") and the text, both
 * valid only during the callback. */
typedef void (*VirarezLogFn)(VirarezTerminal*, void* userdata, uint8_t level, VirarezString scope,
                             VirarezString message);

/* Options of virarez_terminal_set. For callbacks the value is the function
 * pointer itself (NULL removes it); for everything else it points to the
 * type named. A NULL colour clears that default colour. */
enum VirarezTerminalOption {
  VIRAREZ_OPT_USERDATA = 0,          /* void* (the pointer itself is the value) */
  VIRAREZ_OPT_WRITE_PTY = 1,         /* VirarezWritePtyFn */
  VIRAREZ_OPT_BELL = 2,              /* VirarezNotifyFn */
  VIRAREZ_OPT_TITLE_CHANGED = 3,     /* VirarezNotifyFn */
  VIRAREZ_OPT_COLOR_SCHEME = 4,      /* VirarezColorSchemeFn */
  VIRAREZ_OPT_DEVICE_ATTRIBUTES = 5, /* VirarezDeviceAttributesFn */
  VIRAREZ_OPT_SIZE_REPORT = 6,       /* VirarezSizeReportFn */
  VIRAREZ_OPT_PWD_CHANGED = 7,       /* VirarezNotifyFn */
  VIRAREZ_OPT_OSC = 8,               /* VirarezOscFn: OSC numbers the terminal does not handle */
  VIRAREZ_OPT_FOCUSED = 9,           /* bool: the host window has focus */
  VIRAREZ_OPT_FOREGROUND = 11,       /* VirarezRgb: default text colour */
  VIRAREZ_OPT_BACKGROUND = 12,       /* VirarezRgb: default background */
  VIRAREZ_OPT_CURSOR_COLOR = 13,     /* VirarezRgb: default cursor colour */
  VIRAREZ_OPT_PALETTE = 14,          /* VirarezRgb[256]: base palette */
  VIRAREZ_OPT_IMAGE_BUDGET = 15,     /* uint64_t: pixel bytes each screen's images may hold */
  VIRAREZ_OPT_CURSOR_SHAPE =
      16, /* uint8_t: default cursor shape, 0 bar 1 block 2 underline 3 hollow */
  VIRAREZ_OPT_CURSOR_BLINK = 17,     /* uint8_t: 0 not configured, 1 off, 2 on */
  VIRAREZ_OPT_CLIPBOARD_WRITE = 26,  /* VirarezClipboardWriteFn */
  VIRAREZ_OPT_SCROLLBACK_BYTES = 27, /* uint64_t, UINT64_MAX = no limit */
  VIRAREZ_OPT_SCROLLBACK_LINES = 28, /* uint64_t, UINT64_MAX = no limit */
  VIRAREZ_OPT_CONTINUATION_LIMIT =
      31, /* uint64_t bytes of pending input tracked for snapshots; 0 or NULL: off */
  VIRAREZ_OPT_MODE_DEFAULT =
      33,                /* VirarezModeSetting: sets the mode and the value resets return to */
  VIRAREZ_OPT_MODE = 34, /* VirarezModeSetting: sets the mode now */
  VIRAREZ_OPT_CLIPBOARD_BUDGET = 39, /* uint64_t: largest OSC 52 payload passed on */
  VIRAREZ_OPT_RENDER_HOLD = 41,      /* VirarezRenderHoldFn: synchronized output began/ended */
  VIRAREZ_OPT_PROGRAM_STATUS =
      46,               /* VirarezProgramStatusFn: OSC 7501 reports (and probe answers) */
  VIRAREZ_OPT_LOG = 47, /* VirarezLogFn: the terminal's warnings; without it they are dropped */
};

/* Keys of virarez_terminal_get; out points to the type named. */
enum VirarezTerminalKey {
  VIRAREZ_KEY_COLS = 1,            /* uint16_t */
  VIRAREZ_KEY_ROWS = 2,            /* uint16_t */
  VIRAREZ_KEY_CURSOR_X = 3,        /* uint16_t */
  VIRAREZ_KEY_CURSOR_Y = 4,        /* uint16_t */
  VIRAREZ_KEY_CURSOR_VISIBLE = 5,  /* bool */
  VIRAREZ_KEY_ACTIVE_SCREEN = 6,   /* uint8_t: 0 primary, 1 alternate */
  VIRAREZ_KEY_TITLE = 7,           /* VirarezString */
  VIRAREZ_KEY_PWD = 8,             /* VirarezString */
  VIRAREZ_KEY_SCROLLBAR = 9,       /* uint64_t[3]: total rows, viewport offset, viewport rows */
  VIRAREZ_KEY_MOUSE_FORMAT = 10,   /* uint8_t */
  VIRAREZ_KEY_MOUSE_TRACKING = 11, /* bool: any mouse tracking is on */
  VIRAREZ_KEY_KEYBOARD_FLAGS = 12, /* uint8_t: kitty keyboard flags */
  VIRAREZ_KEY_MODES = 13,          /* uint64_t: current mode bits */
  VIRAREZ_KEY_MOUSE_SHAPE = 14,    /* uint8_t */
  VIRAREZ_KEY_WIDTH_PX = 16,       /* uint32_t */
  VIRAREZ_KEY_HEIGHT_PX = 17,      /* uint32_t */
  VIRAREZ_KEY_CURSOR_SHAPE = 18,   /* uint8_t */
  VIRAREZ_KEY_IMAGE_STORAGE = 30,  /* VirarezKittyGraphics*: the active screen's image store */
  VIRAREZ_KEY_MODE =
      35, /* VirarezModeSetting: the caller fills .mode, .enabled receives the state */
  VIRAREZ_KEY_BRACKETED_PASTE = 37, /* bool */
};

/* Creates a terminal of cols x rows (0 counts as 1). */
int virarez_terminal_new(const VirarezAllocator* allocator, VirarezTerminal** out, uint16_t cols,
                         uint16_t rows);
/* NULL is ignored. */
void virarez_terminal_free(VirarezTerminal* terminal);
/* Feeds program output. */
void virarez_terminal_vt_write(VirarezTerminal* terminal, const uint8_t* bytes, size_t len);
/* Cell pixel sizes of 0 keep the previous ones. */
int virarez_terminal_resize(VirarezTerminal* terminal, uint16_t cols, uint16_t rows,
                            uint32_t cell_width, uint32_t cell_height);
/* Gives back to the system the memory kept for the next pages of output
 * (for when output has stopped; taking it again costs more than keeping
 * it while a program prints). NULL is ignored. */
void virarez_terminal_give_back_spare_pages(VirarezTerminal* terminal);
int virarez_terminal_set(VirarezTerminal* terminal, int option, const void* value);
int virarez_terminal_get(VirarezTerminal* terminal, int key, void* out);

/* Screen contents as text, in a new buffer (release with virarez_free).
 * format: 0 plain text, 1 VT sequences, 2 VT sequences with the terminal's
 * whole state (modes, margins, colours, ...) after a reset. */
#define VIRAREZ_FORMAT_PLAIN 0
#define VIRAREZ_FORMAT_VT 1
#define VIRAREZ_FORMAT_EXTRAS 2
int virarez_terminal_format_alloc(VirarezTerminal* terminal, const VirarezAllocator* allocator,
                                  int format, bool scrollback, uint8_t** out, size_t* out_len);

/* --- the viewer's side: viewport, grid references, selection, ---------------
 * --- render state, search and the screen formatter ------------------------ */

/* Where a point counts from. */
enum VirarezPointTag {
  VIRAREZ_POINT_ACTIVE = 0,   /* the active area (what programs address) */
  VIRAREZ_POINT_VIEWPORT = 1, /* the rows on display */
  VIRAREZ_POINT_SCREEN = 2,   /* the top of the kept scrollback */
  VIRAREZ_POINT_HISTORY = 3,  /* the scrollback alone */
};
typedef struct VirarezPoint {
  int32_t tag;
  uint16_t x;
  uint32_t y;
} VirarezPoint;

/* A reference to one cell. Valid until the terminal next changes (output,
 * resize, options); take a new one after that. */
typedef struct VirarezGridRef {
  size_t size; /* sizeof(VirarezGridRef) */
  const void* node;
  uint16_t x;
  uint16_t y;
} VirarezGridRef;

/* Moving the viewport: to the top, to the bottom, by `value` rows
 * (negative: towards older output) or to row `value` from the top. */
enum VirarezScrollTag {
  VIRAREZ_SCROLL_TOP = 0,
  VIRAREZ_SCROLL_BOTTOM = 1,
  VIRAREZ_SCROLL_DELTA = 2,
  VIRAREZ_SCROLL_ROW = 3,
};
typedef struct VirarezScrollViewport {
  int32_t tag;
  int64_t value;
} VirarezScrollViewport;
int virarez_terminal_scroll_viewport(VirarezTerminal* terminal, VirarezScrollViewport scroll);

int virarez_terminal_grid_ref(VirarezTerminal* terminal, VirarezPoint point, VirarezGridRef* out);
/* The point of `ref` counted as `tag` says; VIRAREZ_NO_VALUE when the cell
 * lies outside that area (above or below the viewport, say). */
int virarez_terminal_point_from_grid_ref(VirarezTerminal* terminal, const VirarezGridRef* ref,
                                         int tag, VirarezPoint* out);

/* A cell and a row as plain values. */
typedef uint64_t VirarezCell;
typedef uint64_t VirarezRow;
enum VirarezCellKey {
  VIRAREZ_CELL_CODEPOINT = 1,     /* uint32_t, 0 for none */
  VIRAREZ_CELL_CONTENT_KIND = 2,  /* uint8_t: 0 code point, 1 grapheme, 2/3 background only */
  VIRAREZ_CELL_WIDE = 3,          /* uint8_t: 0 narrow, 1 wide, 2 spacer tail, 3 spacer head */
  VIRAREZ_CELL_HAS_TEXT = 4,      /* bool */
  VIRAREZ_CELL_HAS_STYLE = 5,     /* bool */
  VIRAREZ_CELL_HAS_HYPERLINK = 6, /* bool */
  VIRAREZ_CELL_PROTECTED = 7,     /* bool */
  VIRAREZ_CELL_SEMANTIC = 8,      /* uint8_t: 0 output, 1 input, 2 prompt */
};
int virarez_cell_get(VirarezCell cell, int key, void* out);
enum VirarezRowKey {
  VIRAREZ_ROW_WRAP = 1,              /* bool: soft-wraps into the next row */
  VIRAREZ_ROW_WRAP_CONTINUATION = 2, /* bool */
  VIRAREZ_ROW_GRAPHEME = 3,          /* bool: some cell holds a cluster */
  VIRAREZ_ROW_STYLED = 4,            /* bool */
  VIRAREZ_ROW_HYPERLINK = 5,         /* bool */
  VIRAREZ_ROW_PROMPT = 6,            /* uint8_t: 0 none, 1 prompt, 2 continuation */
  VIRAREZ_ROW_PLACEHOLDER = 7,       /* bool: some cell holds an image placeholder */
};
int virarez_row_get(VirarezRow row, int key, void* out);

/* Colours of a style: none, a palette index or a direct colour. */
enum VirarezColorTag { VIRAREZ_COLOR_NONE = 0, VIRAREZ_COLOR_PALETTE = 1, VIRAREZ_COLOR_RGB = 2 };
typedef union VirarezStyleColorValue {
  uint8_t palette;
  VirarezRgb rgb;
  uint64_t reserved;
} VirarezStyleColorValue;
typedef struct VirarezStyleColor {
  int32_t tag;
  VirarezStyleColorValue value;
} VirarezStyleColor;
/* underline: 0 none, 1 single, 2 double, 3 curly, 4 dotted, 5 dashed. */
typedef struct VirarezStyle {
  size_t size; /* sizeof(VirarezStyle), filled in */
  VirarezStyleColor fg, bg, underline_color;
  bool bold, italic, faint, blink, inverse, invisible, strikethrough, overline;
  int32_t underline;
} VirarezStyle;

int virarez_grid_ref_cell(const VirarezGridRef* ref, VirarezCell* out);
int virarez_grid_ref_row(const VirarezGridRef* ref, VirarezRow* out);
/* The cell's code points (none for an empty cell). With room for fewer,
 * VIRAREZ_OUT_OF_SPACE and *out_len says how many there are. */
int virarez_grid_ref_graphemes(const VirarezGridRef* ref, uint32_t* buf, size_t cap,
                               size_t* out_len);
int virarez_grid_ref_style(const VirarezGridRef* ref, VirarezStyle* out);
/* The OSC 8 URI of the cell; VIRAREZ_NO_VALUE without one, and
 * VIRAREZ_OUT_OF_SPACE (with the length in *out_len) when it does not fit. */
int virarez_grid_ref_hyperlink_uri(const VirarezGridRef* ref, uint8_t* buf, size_t cap,
                                   size_t* out_len);

/* A selection from `start` to `end` (either order), both included. Set it
 * with virarez_terminal_set(VIRAREZ_OPT_SELECTION, &selection) (NULL clears
 * it) and read it with virarez_terminal_get(VIRAREZ_KEY_SELECTION, ...). */
typedef struct VirarezSelection {
  size_t size; /* sizeof(VirarezSelection) */
  VirarezGridRef start;
  VirarezGridRef end;
  bool rectangle;
} VirarezSelection;
#define VIRAREZ_OPT_SELECTION 21
#define VIRAREZ_KEY_SELECTION 21
/* The whole text of the active screen and its scrollback; VIRAREZ_NO_VALUE
 * when there is no text. */
int virarez_terminal_select_all(VirarezTerminal* terminal, VirarezSelection* out);
bool virarez_terminal_selection_equal(VirarezTerminal* terminal, const VirarezSelection* a,
                                      const VirarezSelection* b);

/* Text of a selection. format: VIRAREZ_FORMAT_PLAIN only. unwrap joins
 * soft-wrapped rows, trim drops trailing blanks of every line. */
typedef struct VirarezSelectionFormatOptions {
  size_t size; /* sizeof(VirarezSelectionFormatOptions) */
  int32_t format;
  bool unwrap;
  bool trim;
  const VirarezSelection* selection; /* NULL: the terminal's selection */
} VirarezSelectionFormatOptions;
int virarez_terminal_selection_format_alloc(VirarezTerminal* terminal,
                                            const VirarezAllocator* allocator,
                                            const VirarezSelectionFormatOptions* options,
                                            uint8_t** out, size_t* out_len);

/* Selection by mouse: presses, drags and releases in, selections out. A
 * press within the repeat interval and distance of the previous one makes
 * a double click (word) or triple click (line); a drag extends by that unit. */
typedef struct VirarezSelectionGesture VirarezSelectionGesture;
typedef struct VirarezSelectionGestureEvent VirarezSelectionGestureEvent;
enum VirarezGestureKind {
  VIRAREZ_GESTURE_PRESS = 0,
  VIRAREZ_GESTURE_RELEASE = 1,
  VIRAREZ_GESTURE_DRAG = 2,
};
/* Options of virarez_selection_gesture_event_set. */
enum VirarezGestureOption {
  VIRAREZ_GESTURE_REF = 0,             /* VirarezGridRef: the cell under the pointer */
  VIRAREZ_GESTURE_POSITION = 1,        /* double[2]: pointer x, y in any fixed unit */
  VIRAREZ_GESTURE_REPEAT_DISTANCE = 2, /* double: farthest a repeat press may land */
  VIRAREZ_GESTURE_TIME = 3,            /* uint64_t: press time, nanoseconds */
  VIRAREZ_GESTURE_REPEAT_INTERVAL = 4, /* uint64_t: longest gap between repeat presses, ns */
  VIRAREZ_GESTURE_VIEWPORT = 8,        /* uint32_t[4]: columns, cell width, top, height */
};
int virarez_selection_gesture_new(const VirarezAllocator* allocator, VirarezSelectionGesture** out);
void virarez_selection_gesture_free(VirarezSelectionGesture* gesture);
/* Forgets earlier presses (the next press is a single click). */
void virarez_selection_gesture_reset(VirarezSelectionGesture* gesture);
int virarez_selection_gesture_event_new(const VirarezAllocator* allocator, int kind,
                                        VirarezSelectionGestureEvent** out);
void virarez_selection_gesture_event_free(VirarezSelectionGestureEvent* event);
int virarez_selection_gesture_event_set(VirarezSelectionGestureEvent* event, int option,
                                        const void* value);
/* Runs one event; on success *out is the selection it makes.
 * VIRAREZ_NO_VALUE: the event selects nothing (a drag without a press). */
int virarez_selection_gesture_event(VirarezSelectionGesture* gesture, VirarezTerminal* terminal,
                                    const VirarezSelectionGestureEvent* event,
                                    VirarezSelection* out);

/* Render state: a copy of what the viewport shows, brought up to date
 * with virarez_render_state_update and read without the terminal. While
 * a program holds synchronized output (mode 2026) updates keep the screen
 * as it was when the hold began. */
typedef struct VirarezRenderState VirarezRenderState;
typedef struct VirarezRenderStateRowIterator VirarezRenderStateRowIterator;
typedef struct VirarezRenderStateRowCells VirarezRenderStateRowCells;

enum VirarezRenderStateOption {
  VIRAREZ_RENDER_STATE_OVERSCAN = 1, /* uint16_t[2]: extra rows above and below the viewport */
};
enum VirarezRenderStateKey {
  VIRAREZ_RENDER_STATE_COLS = 1,         /* uint16_t */
  VIRAREZ_RENDER_STATE_ROWS = 2,         /* uint16_t */
  VIRAREZ_RENDER_STATE_DIRTY = 3,        /* uint8_t: 0 clean, 1 some rows, 2 everything */
  VIRAREZ_RENDER_STATE_ROW_ITERATOR = 4, /* VirarezRenderStateRowIterator*: set to the first row */
  VIRAREZ_RENDER_STATE_CURSOR = 18,      /* VirarezRenderCursor */
  VIRAREZ_RENDER_STATE_COLORS = 19,      /* VirarezRenderColors */
};
typedef struct VirarezRenderCursor {
  size_t size; /* sizeof(VirarezRenderCursor), filled in */
  bool in_viewport;
  uint16_t x, y;  /* viewport cell, when in_viewport */
  bool wide_tail; /* on the right half of a wide character */
  bool visible;
  bool blinking;
  bool password_input;
  int32_t style; /* 0 bar, 1 block, 2 underline, 3 hollow block */
} VirarezRenderCursor;
typedef struct VirarezRenderColors {
  size_t size; /* sizeof(VirarezRenderColors), filled in */
  VirarezRgb background, foreground, cursor;
  bool cursor_set;
  VirarezRgb palette[256];
} VirarezRenderColors;

enum VirarezRenderRowKey {
  VIRAREZ_RENDER_ROW_DIRTY = 1,     /* bool: changed since the last clean */
  VIRAREZ_RENDER_ROW_RAW = 2,       /* VirarezRow */
  VIRAREZ_RENDER_ROW_CELLS = 3,     /* VirarezRenderStateRowCells*: set to the row's cells */
  VIRAREZ_RENDER_ROW_SELECTION = 4, /* uint16_t[2]: first and last selected column;
                                       VIRAREZ_NO_VALUE without selection */
  VIRAREZ_RENDER_ROW_Y = 6,         /* int32_t: viewport row, negative above it */
  VIRAREZ_RENDER_ROW_IDENTITY = 7,  /* uintptr_t[2]: the same for the same row storage */
};
enum VirarezRenderCellKey {
  VIRAREZ_RENDER_CELL_RAW = 1,             /* VirarezCell */
  VIRAREZ_RENDER_CELL_STYLE = 2,           /* VirarezStyle */
  VIRAREZ_RENDER_CELL_GRAPHEME_LEN = 3,    /* size_t: code points */
  VIRAREZ_RENDER_CELL_GRAPHEME = 4,        /* uint32_t[GRAPHEME_LEN] */
  VIRAREZ_RENDER_CELL_BACKGROUND = 5,      /* VirarezRgb, VIRAREZ_NO_VALUE for the default */
  VIRAREZ_RENDER_CELL_FOREGROUND = 6,      /* VirarezRgb, VIRAREZ_NO_VALUE for the default */
  VIRAREZ_RENDER_CELL_UNDERLINE_COLOR = 7, /* VirarezRgb, VIRAREZ_NO_VALUE for none */
};

int virarez_render_state_new(const VirarezAllocator* allocator, VirarezRenderState** out);
void virarez_render_state_free(VirarezRenderState* state);
int virarez_render_state_set(VirarezRenderState* state, int option, const void* value);
int virarez_render_state_update(VirarezRenderState* state, VirarezTerminal* terminal);
int virarez_render_state_get(VirarezRenderState* state, int key, void* out);
/* Marks everything clean: the dirty level and every row's flag. */
void virarez_render_state_clean(VirarezRenderState* state);
int virarez_render_state_row_iterator_new(const VirarezAllocator* allocator,
                                          VirarezRenderStateRowIterator** out);
void virarez_render_state_row_iterator_free(VirarezRenderStateRowIterator* it);
/* Moves to the next row (the first after the iterator was filled); false
 * at the end. */
bool virarez_render_state_row_next(VirarezRenderStateRowIterator* it);
int virarez_render_state_row_get(VirarezRenderStateRowIterator* it, int key, void* out);
int virarez_render_state_row_cells_new(const VirarezAllocator* allocator,
                                       VirarezRenderStateRowCells** out);
void virarez_render_state_row_cells_free(VirarezRenderStateRowCells* cells);
bool virarez_render_state_row_cells_next(VirarezRenderStateRowCells* cells);
int virarez_render_state_row_cells_get(VirarezRenderStateRowCells* cells, int key, void* out);

/* Search: matches of a needle in the scrollback and the active screen, found
 * a slice of rows per tick so a long scrollback never blocks the caller. */
typedef struct VirarezSearch VirarezSearch;
enum VirarezSearchOption {
  VIRAREZ_SEARCH_NEEDLE = 0,   /* VirarezString, or NULL for none */
  VIRAREZ_SEARCH_NEXT = 1,     /* NULL: select the next (older) match */
  VIRAREZ_SEARCH_PREVIOUS = 2, /* NULL: select the previous (newer) match */
};
enum VirarezSearchKey {
  VIRAREZ_SEARCH_STATE = 0,          /* uint8_t: 0 idle, 1 wants virarez_search_feed, 2 complete */
  VIRAREZ_SEARCH_TOTAL = 2,          /* uint64_t: matches found so far */
  VIRAREZ_SEARCH_SELECTED = 3,       /* uint64_t: index of the selected match, VIRAREZ_NO_VALUE */
  VIRAREZ_SEARCH_SELECTED_MATCH = 4, /* VirarezSelection */
  VIRAREZ_SEARCH_MATCHES = 6,        /* VirarezSearchMatches: matches that touch the viewport */
};
#define VIRAREZ_SEARCH_IDLE 0
#define VIRAREZ_SEARCH_WANTS_FEED 1
#define VIRAREZ_SEARCH_COMPLETE 2
/* Room for `cap` matches; on VIRAREZ_OUT_OF_SPACE `count` says how many
 * there are, otherwise how many were written. */
typedef struct VirarezSearchMatches {
  VirarezSelection* matches;
  size_t cap;
  size_t count;
} VirarezSearchMatches;
int virarez_search_new(const VirarezAllocator* allocator, VirarezTerminal* terminal,
                       VirarezSearch** out);
void virarez_search_free(VirarezSearch* search);
int virarez_search_set(VirarezSearch* search, int option, const void* value);
/* Takes the terminal's current content (after output, resizes and scrolls). */
int virarez_search_feed(VirarezSearch* search);
/* Searches the next slice of rows; *state receives the new state. */
int virarez_search_tick(VirarezSearch* search, uint8_t* state);
int virarez_search_get(VirarezSearch* search, int key, void* out);

/* The screen formatter. content: 0 scrollback and screen, 1 the active
 * screen, 2 the viewport; a row_count other than 0 takes rows first_row ..
 * first_row + row_count - 1 counted from the top of the scrollback
 * instead; `selection` limits the text to a selection. */
typedef struct VirarezFormatter VirarezFormatter;
typedef struct VirarezFormatterTerminalOptions {
  size_t size;    /* sizeof(VirarezFormatterTerminalOptions) */
  int32_t format; /* VIRAREZ_FORMAT_PLAIN, _VT or _EXTRAS (whole screens only) */
  bool unwrap;
  bool trim;
  uint8_t content;
  uint64_t first_row;
  uint64_t row_count;
  const VirarezSelection* selection;
  uint64_t reserved[2];
} VirarezFormatterTerminalOptions;
int virarez_formatter_terminal_new(const VirarezAllocator* allocator, VirarezFormatter** out,
                                   VirarezTerminal* terminal,
                                   const VirarezFormatterTerminalOptions* options);
void virarez_formatter_free(VirarezFormatter* formatter);
int virarez_formatter_format_alloc(VirarezFormatter* formatter, const VirarezAllocator* allocator,
                                   uint8_t** out, size_t* out_len);

/* --- key and mouse encoders --------------------------------------------------
 * What the host sends to the program for a key press or a mouse event.
 * Encoders take the terminal's current modes with _setopt_from_terminal
 * (programs change them at any time, so load them before each event). */

/* Physical keys, named after the W3C UI Events `code` values. */
enum VirarezKey {
  VIRAREZ_KEYCODE_UNIDENTIFIED = 0,
  VIRAREZ_KEYCODE_BACKQUOTE = 1,
  VIRAREZ_KEYCODE_BACKSLASH = 2,
  VIRAREZ_KEYCODE_BRACKET_LEFT = 3,
  VIRAREZ_KEYCODE_BRACKET_RIGHT = 4,
  VIRAREZ_KEYCODE_COMMA = 5,
  VIRAREZ_KEYCODE_DIGIT_0 = 6, /* ... VIRAREZ_KEYCODE_DIGIT_0 + 9 is Digit9 */
  VIRAREZ_KEYCODE_EQUAL = 16,
  VIRAREZ_KEYCODE_INTL_BACKSLASH = 17,
  VIRAREZ_KEYCODE_INTL_RO = 18,
  VIRAREZ_KEYCODE_INTL_YEN = 19,
  VIRAREZ_KEYCODE_A = 20, /* ... VIRAREZ_KEYCODE_A + 25 is KeyZ */
  VIRAREZ_KEYCODE_MINUS = 46,
  VIRAREZ_KEYCODE_PERIOD = 47,
  VIRAREZ_KEYCODE_QUOTE = 48,
  VIRAREZ_KEYCODE_SEMICOLON = 49,
  VIRAREZ_KEYCODE_SLASH = 50,
  VIRAREZ_KEYCODE_ALT_LEFT = 51,
  VIRAREZ_KEYCODE_ALT_RIGHT = 52,
  VIRAREZ_KEYCODE_BACKSPACE = 53,
  VIRAREZ_KEYCODE_CAPS_LOCK = 54,
  VIRAREZ_KEYCODE_CONTEXT_MENU = 55,
  VIRAREZ_KEYCODE_CONTROL_LEFT = 56,
  VIRAREZ_KEYCODE_CONTROL_RIGHT = 57,
  VIRAREZ_KEYCODE_ENTER = 58,
  VIRAREZ_KEYCODE_META_LEFT = 59,
  VIRAREZ_KEYCODE_META_RIGHT = 60,
  VIRAREZ_KEYCODE_SHIFT_LEFT = 61,
  VIRAREZ_KEYCODE_SHIFT_RIGHT = 62,
  VIRAREZ_KEYCODE_SPACE = 63,
  VIRAREZ_KEYCODE_TAB = 64,
  VIRAREZ_KEYCODE_CONVERT = 65,
  VIRAREZ_KEYCODE_KANA_MODE = 66,
  VIRAREZ_KEYCODE_NON_CONVERT = 67,
  VIRAREZ_KEYCODE_DELETE = 68,
  VIRAREZ_KEYCODE_END = 69,
  VIRAREZ_KEYCODE_HELP = 70,
  VIRAREZ_KEYCODE_HOME = 71,
  VIRAREZ_KEYCODE_INSERT = 72,
  VIRAREZ_KEYCODE_PAGE_DOWN = 73,
  VIRAREZ_KEYCODE_PAGE_UP = 74,
  VIRAREZ_KEYCODE_ARROW_DOWN = 75,
  VIRAREZ_KEYCODE_ARROW_LEFT = 76,
  VIRAREZ_KEYCODE_ARROW_RIGHT = 77,
  VIRAREZ_KEYCODE_ARROW_UP = 78,
  VIRAREZ_KEYCODE_NUM_LOCK = 79,
  VIRAREZ_KEYCODE_NUMPAD_0 = 80, /* ... VIRAREZ_KEYCODE_NUMPAD_0 + 9 is Numpad9 */
  VIRAREZ_KEYCODE_NUMPAD_ADD = 90,
  VIRAREZ_KEYCODE_NUMPAD_BACKSPACE = 91,
  VIRAREZ_KEYCODE_NUMPAD_CLEAR = 92,
  VIRAREZ_KEYCODE_NUMPAD_CLEAR_ENTRY = 93,
  VIRAREZ_KEYCODE_NUMPAD_COMMA = 94,
  VIRAREZ_KEYCODE_NUMPAD_DECIMAL = 95,
  VIRAREZ_KEYCODE_NUMPAD_DIVIDE = 96,
  VIRAREZ_KEYCODE_NUMPAD_ENTER = 97,
  VIRAREZ_KEYCODE_NUMPAD_EQUAL = 98,
  VIRAREZ_KEYCODE_NUMPAD_HASH = 99,
  VIRAREZ_KEYCODE_NUMPAD_MEMORY_ADD = 100,
  VIRAREZ_KEYCODE_NUMPAD_MEMORY_CLEAR = 101,
  VIRAREZ_KEYCODE_NUMPAD_MEMORY_RECALL = 102,
  VIRAREZ_KEYCODE_NUMPAD_MEMORY_STORE = 103,
  VIRAREZ_KEYCODE_NUMPAD_MEMORY_SUBTRACT = 104,
  VIRAREZ_KEYCODE_NUMPAD_MULTIPLY = 105,
  VIRAREZ_KEYCODE_NUMPAD_PAREN_LEFT = 106,
  VIRAREZ_KEYCODE_NUMPAD_PAREN_RIGHT = 107,
  VIRAREZ_KEYCODE_NUMPAD_STAR = 108,
  VIRAREZ_KEYCODE_NUMPAD_SUBTRACT = 109,
  VIRAREZ_KEYCODE_NUMPAD_SEPARATOR = 110,
  VIRAREZ_KEYCODE_NUMPAD_UP = 111,
  VIRAREZ_KEYCODE_NUMPAD_DOWN = 112,
  VIRAREZ_KEYCODE_NUMPAD_RIGHT = 113,
  VIRAREZ_KEYCODE_NUMPAD_LEFT = 114,
  VIRAREZ_KEYCODE_NUMPAD_BEGIN = 115,
  VIRAREZ_KEYCODE_NUMPAD_HOME = 116,
  VIRAREZ_KEYCODE_NUMPAD_END = 117,
  VIRAREZ_KEYCODE_NUMPAD_INSERT = 118,
  VIRAREZ_KEYCODE_NUMPAD_DELETE = 119,
  VIRAREZ_KEYCODE_ESCAPE = 120,
  VIRAREZ_KEYCODE_F1 = 121, /* ... VIRAREZ_KEYCODE_F1 + 24 is F25 */
  VIRAREZ_KEYCODE_FN = 146,
  VIRAREZ_KEYCODE_FN_LOCK = 147,
  VIRAREZ_KEYCODE_PRINT_SCREEN = 148,
  VIRAREZ_KEYCODE_SCROLL_LOCK = 149,
  VIRAREZ_KEYCODE_PAUSE = 150,
  VIRAREZ_KEYCODE_NUMPAD_PAGE_UP = 151,
  VIRAREZ_KEYCODE_NUMPAD_PAGE_DOWN = 152,
};

/* Modifier bits of key and mouse events. */
#define VIRAREZ_MODS_SHIFT 0x01u
#define VIRAREZ_MODS_CTRL 0x02u
#define VIRAREZ_MODS_ALT 0x04u
#define VIRAREZ_MODS_SUPER 0x08u
#define VIRAREZ_MODS_CAPS_LOCK 0x10u
#define VIRAREZ_MODS_NUM_LOCK 0x20u

enum VirarezKeyAction {
  VIRAREZ_KEY_ACTION_RELEASE = 0,
  VIRAREZ_KEY_ACTION_PRESS = 1,
  VIRAREZ_KEY_ACTION_REPEAT = 2,
};

typedef struct VirarezKeyEncoder VirarezKeyEncoder;
typedef struct VirarezKeyEvent VirarezKeyEvent;

/* Options of virarez_key_encoder_setopt; bool options take a bool. */
enum VirarezKeyEncoderOption {
  VIRAREZ_KEY_ENCODER_CURSOR_KEY_APPLICATION = 0, /* bool: DECCKM */
  VIRAREZ_KEY_ENCODER_KEYPAD_APPLICATION = 1,     /* bool: DECKPAM */
  VIRAREZ_KEY_ENCODER_ALT_ESC_PREFIX = 2,         /* bool: Alt sends ESC first (on) */
  VIRAREZ_KEY_ENCODER_MODIFY_OTHER_KEYS_2 = 3,    /* bool: xterm modifyOtherKeys level 2 */
  VIRAREZ_KEY_ENCODER_BACKARROW_SENDS_BS = 4,     /* bool: DECBKM */
  VIRAREZ_KEY_ENCODER_KITTY_FLAGS = 5,            /* uint8_t: kitty keyboard flags */
  VIRAREZ_KEY_ENCODER_OPTION_AS_ALT = 6,          /* uint8_t 0/1: Option acts as Alt */
  VIRAREZ_KEY_ENCODER_LINEFEED = 7,               /* bool: LNM, Enter sends CR LF */
};

int virarez_key_encoder_new(const VirarezAllocator* allocator, VirarezKeyEncoder** out);
void virarez_key_encoder_free(VirarezKeyEncoder* encoder);
int virarez_key_encoder_setopt(VirarezKeyEncoder* encoder, int option, const void* value);
/* Loads the terminal's keyboard modes: cursor and keypad application,
 * modifyOtherKeys, DECBKM, LNM and the kitty keyboard flags. */
int virarez_key_encoder_setopt_from_terminal(VirarezKeyEncoder* encoder, VirarezTerminal* terminal);
/* Writes the bytes of one event into buf; *out_len receives their count
 * (0: the event sends nothing). VIRAREZ_OUT_OF_SPACE when they do not fit,
 * with *out_len the room needed. */
int virarez_key_encoder_encode(VirarezKeyEncoder* encoder, const VirarezKeyEvent* event,
                               uint8_t* buf, size_t cap, size_t* out_len);

/* A key event starts as a press of VIRAREZ_KEYCODE_UNIDENTIFIED without
 * modifiers or text. The text is copied. */
int virarez_key_event_new(const VirarezAllocator* allocator, VirarezKeyEvent** out);
void virarez_key_event_free(VirarezKeyEvent* event);
void virarez_key_event_set_action(VirarezKeyEvent* event, int action);
void virarez_key_event_set_key(VirarezKeyEvent* event, uint32_t key);
void virarez_key_event_set_mods(VirarezKeyEvent* event, uint16_t mods);
/* Modifiers the layout used to produce the text (Shift for "A"). */
void virarez_key_event_set_consumed_mods(VirarezKeyEvent* event, uint16_t mods);
/* UTF-8 text of the key; NULL or length 0 for none. VIRAREZ_INVALID_VALUE
 * for text that is not UTF-8 or longer than 128 bytes. */
int virarez_key_event_set_utf8(VirarezKeyEvent* event, const uint8_t* text, size_t len);
/* The key's character without modifiers; 0 for none. */
void virarez_key_event_set_unshifted_codepoint(VirarezKeyEvent* event, uint32_t codepoint);

/* Mouse buttons. */
enum VirarezMouseButton {
  VIRAREZ_MOUSE_BUTTON_UNKNOWN = 0,
  VIRAREZ_MOUSE_BUTTON_LEFT = 1,
  VIRAREZ_MOUSE_BUTTON_RIGHT = 2,
  VIRAREZ_MOUSE_BUTTON_MIDDLE = 3,
  VIRAREZ_MOUSE_BUTTON_FOUR = 4,  /* the wheel away from the user */
  VIRAREZ_MOUSE_BUTTON_FIVE = 5,  /* the wheel towards the user */
  VIRAREZ_MOUSE_BUTTON_SIX = 6,   /* the wheel to the left */
  VIRAREZ_MOUSE_BUTTON_SEVEN = 7, /* the wheel to the right */
  VIRAREZ_MOUSE_BUTTON_EIGHT = 8, /* back */
  VIRAREZ_MOUSE_BUTTON_NINE = 9,  /* forward */
  VIRAREZ_MOUSE_BUTTON_TEN = 10,
  VIRAREZ_MOUSE_BUTTON_ELEVEN = 11,
};
enum VirarezMouseAction {
  VIRAREZ_MOUSE_PRESS = 0,
  VIRAREZ_MOUSE_RELEASE = 1,
  VIRAREZ_MOUSE_MOTION = 2,
};

typedef struct VirarezMouseEncoder VirarezMouseEncoder;
typedef struct VirarezMouseEvent VirarezMouseEvent;

/* The screen in pixels, for turning positions into cells (and, in SGR
 * pixel mode, into the reported coordinates). */
typedef struct VirarezMouseEncoderSize {
  uint32_t size; /* sizeof(VirarezMouseEncoderSize) */
  uint32_t screen_width, screen_height;
  uint32_t cell_width, cell_height;
  uint32_t padding_top, padding_bottom, padding_left, padding_right;
  uint32_t reserved;
} VirarezMouseEncoderSize;

enum VirarezMouseEncoderOption {
  VIRAREZ_MOUSE_ENCODER_TRACKING = 0,        /* uint8_t: 0 off, 1 X10 (9), 2 normal (1000),
                                                3 button (1002), 4 any (1003) */
  VIRAREZ_MOUSE_ENCODER_FORMAT = 1,          /* uint8_t: 0 default, 1 UTF-8 (1005), 2 SGR (1006),
                                                3 urxvt (1015), 4 SGR pixels (1016) */
  VIRAREZ_MOUSE_ENCODER_SIZE = 2,            /* VirarezMouseEncoderSize */
  VIRAREZ_MOUSE_ENCODER_ANY_BUTTON_HELD = 3, /* bool: a button is down (motion in 1002) */
};

int virarez_mouse_encoder_new(const VirarezAllocator* allocator, VirarezMouseEncoder** out);
void virarez_mouse_encoder_free(VirarezMouseEncoder* encoder);
int virarez_mouse_encoder_setopt(VirarezMouseEncoder* encoder, int option, const void* value);
/* Loads the terminal's mouse tracking mode and report format. */
int virarez_mouse_encoder_setopt_from_terminal(VirarezMouseEncoder* encoder,
                                               VirarezTerminal* terminal);
/* As virarez_key_encoder_encode. Nothing is written when tracking is off
 * or the mode does not report this event. */
int virarez_mouse_encoder_encode(VirarezMouseEncoder* encoder, const VirarezMouseEvent* event,
                                 uint8_t* buf, size_t cap, size_t* out_len);

/* A mouse event starts as a press without a button at (0, 0). */
int virarez_mouse_event_new(const VirarezAllocator* allocator, VirarezMouseEvent** out);
void virarez_mouse_event_free(VirarezMouseEvent* event);
void virarez_mouse_event_set_action(VirarezMouseEvent* event, int action);
void virarez_mouse_event_set_button(VirarezMouseEvent* event, int button);
void virarez_mouse_event_clear_button(VirarezMouseEvent* event);
void virarez_mouse_event_set_mods(VirarezMouseEvent* event, uint16_t mods);
/* Pixels from the top-left of the screen (padding included). */
void virarez_mouse_event_set_position(VirarezMouseEvent* event, float x, float y);
/* --- end of key and mouse encoders ------------------------------------------ */

/* --- kitty graphics ------------------------------------------------------------
 * Images programs send with the kitty graphics protocol (APC G): direct
 * transmission of RGB (f=24), RGBA (f=32), grey (f=8), grey with alpha
 * (f=16) and PNG (f=100, decoded by the host's decoder below), placements
 * that scroll with the text, virtual placements shown through U+10EEEE
 * placeholder cells, and deletion. Each screen keeps its own store within
 * the image budget (option 15); the oldest images go first. */

/* Process-wide settings, made before terminals are created. */
enum VirarezSysOption {
  VIRAREZ_SYS_USERDATA = 0,   /* void*: passed to the decoder (the pointer is the value) */
  VIRAREZ_SYS_DECODE_PNG = 1, /* VirarezSysDecodePngFn, NULL for none */
};
typedef struct VirarezSysImage {
  uint32_t width, height;
  uint8_t* data; /* RGBA, 8 bits a channel, from virarez_alloc(allocator, ...) */
  size_t data_len;
} VirarezSysImage;
/* Decodes PNG bytes into *out, allocating the pixels with `allocator`;
 * returns false for anything it cannot decode. May run on any thread that
 * writes to a terminal. */
typedef bool (*VirarezSysDecodePngFn)(void* userdata, const VirarezAllocator* allocator,
                                      const uint8_t* data, size_t len, VirarezSysImage* out);
int virarez_sys_set(int option, const void* value);

/* The active screen's store: virarez_terminal_get(VIRAREZ_KEY_IMAGE_STORAGE)
 * writes a VirarezKittyGraphics*. Stores, images and placements read from
 * them are valid until the terminal next changes. */
typedef struct VirarezKittyGraphics VirarezKittyGraphics;
typedef struct VirarezKittyGraphicsImage VirarezKittyGraphicsImage;
typedef struct VirarezKittyGraphicsPlacementIterator VirarezKittyGraphicsPlacementIterator;

enum VirarezKittyGraphicsKey {
  VIRAREZ_KITTY_GRAPHICS_PLACEMENTS = 1,  /* VirarezKittyGraphicsPlacementIterator*: filled */
  VIRAREZ_KITTY_GRAPHICS_IMAGE_COUNT = 2, /* size_t */
  VIRAREZ_KITTY_GRAPHICS_BYTES = 3,       /* uint64_t: pixel bytes held */
  VIRAREZ_KITTY_GRAPHICS_BUDGET = 4,      /* uint64_t */
};
int virarez_kitty_graphics_get(VirarezKittyGraphics* graphics, int key, void* out);

/* The image with that id, or NULL. */
const VirarezKittyGraphicsImage* virarez_kitty_graphics_image(VirarezKittyGraphics* graphics,
                                                              uint32_t id);
enum VirarezKittyImageKey {
  VIRAREZ_KITTY_IMAGE_ID = 1,       /* uint32_t */
  VIRAREZ_KITTY_IMAGE_NUMBER = 2,   /* uint32_t: I=, 0 for none */
  VIRAREZ_KITTY_IMAGE_WIDTH = 3,    /* uint32_t */
  VIRAREZ_KITTY_IMAGE_HEIGHT = 4,   /* uint32_t */
  VIRAREZ_KITTY_IMAGE_FORMAT = 5,   /* uint8_t: 0 RGB, 1 RGBA, 2 PNG (held as RGBA),
                                       3 grey with alpha, 4 grey */
  VIRAREZ_KITTY_IMAGE_DATA = 7,     /* const uint8_t*: the pixels */
  VIRAREZ_KITTY_IMAGE_DATA_LEN = 8, /* size_t */
  VIRAREZ_KITTY_IMAGE_STAMP = 9,    /* uint64_t: changes with every transmission */
};
int virarez_kitty_graphics_image_get(const VirarezKittyGraphicsImage* image, int key, void* out);

int virarez_kitty_graphics_placement_iterator_new(const VirarezAllocator* allocator,
                                                  VirarezKittyGraphicsPlacementIterator** out);
void virarez_kitty_graphics_placement_iterator_free(VirarezKittyGraphicsPlacementIterator* it);
/* Moves to the next placement (the first after filling); false at the end. */
bool virarez_kitty_graphics_placement_vezu(VirarezKittyGraphicsPlacementIterator* it);
enum VirarezKittyPlacementKey {
  VIRAREZ_KITTY_PLACEMENT_IMAGE_ID = 1, /* uint32_t */
  VIRAREZ_KITTY_PLACEMENT_ID = 2,       /* uint32_t: 0 for an unnamed placement */
  VIRAREZ_KITTY_PLACEMENT_VIRTUAL = 3,  /* bool: shown through placeholder cells */
  VIRAREZ_KITTY_PLACEMENT_OFFSET = 4,   /* uint32_t[2]: pixels inside the first cell */
  VIRAREZ_KITTY_PLACEMENT_SOURCE = 6,   /* uint32_t[4]: x, y, width, height (0: edge) */
  VIRAREZ_KITTY_PLACEMENT_COLUMNS = 10, /* uint32_t: 0 derived from the image */
  VIRAREZ_KITTY_PLACEMENT_ROWS = 11,    /* uint32_t: 0 derived from the image */
  VIRAREZ_KITTY_PLACEMENT_Z = 12,       /* int32_t */
};
int virarez_kitty_graphics_placement_get(const VirarezKittyGraphicsPlacementIterator* it, int key,
                                         void* out);
/* Where the current (non-virtual) placement shows in the terminal's
 * viewport. VIRAREZ_NO_VALUE for a virtual placement or one whose image
 * is gone. */
typedef struct VirarezKittyPlacementRenderInfo {
  size_t size;                        /* sizeof(VirarezKittyPlacementRenderInfo): 56 */
  bool visible;                       /* some of it lies in the viewport */
  int32_t viewport_col, viewport_row; /* top-left cell; negative above or left */
  uint32_t width, height;             /* drawn size in pixels */
  uint32_t src_x, src_y, src_w, src_h;
  uint32_t offset_x, offset_y; /* pixels inside the top-left cell */
  uint32_t reserved;
} VirarezKittyPlacementRenderInfo;
int virarez_kitty_graphics_placement_render_info(const VirarezKittyGraphicsPlacementIterator* it,
                                                 VirarezTerminal* terminal,
                                                 VirarezKittyPlacementRenderInfo* out);
/* --- end of kitty graphics ---------------------------------------------------- */

/* --- repainting a terminal for a new viewer ------------------------------- */
/* Colours: the one in effect (the program's OSC 10/11/12 choice, else the
 * host's default) and the host's default alone. virarez_terminal_get with
 * a VirarezRgb; VIRAREZ_NO_VALUE when there is none. */
enum VirarezColorKey {
  VIRAREZ_KEY_COLOR_FOREGROUND = 200,
  VIRAREZ_KEY_COLOR_BACKGROUND = 201,
  VIRAREZ_KEY_COLOR_CURSOR = 202,
  VIRAREZ_KEY_COLOR_FOREGROUND_DEFAULT = 203,
  VIRAREZ_KEY_COLOR_BACKGROUND_DEFAULT = 204,
  VIRAREZ_KEY_COLOR_CURSOR_DEFAULT = 205,
};

/* A VT formatter (VIRAREZ_FORMAT_VT) writes a selection's cells in place:
 * from the start of the cursor's row, empty cells skipped with cursor
 * moves, soft wraps kept (a line wrapping past the selection's end too,
 * the cursor then back on its last row), without any reset.
 *
 * Extra state: a VT formatter of a selection or of the active screen
 * (content 1, no row range) can also carry the state that makes a viewer
 * look and behave the same. The rows are then written from the home
 * position and the chosen state is set around them. Set the flags with
 * virarez_formatter_set before formatting. */
enum VirarezFormatterOption {
  VIRAREZ_FORMATTER_EXTRA_SCREEN = 0,   /* uint32_t: VIRAREZ_EXTRA_SCREEN_* flags */
  VIRAREZ_FORMATTER_EXTRA_TERMINAL = 1, /* uint32_t: VIRAREZ_EXTRA_TERMINAL_* flags */
};
#define VIRAREZ_EXTRA_SCREEN_CURSOR (1u << 0) /* position, pending wrap, shape */
#define VIRAREZ_EXTRA_SCREEN_STYLE (1u << 1)  /* the pen */
#define VIRAREZ_EXTRA_SCREEN_HYPERLINK (1u << 2)
#define VIRAREZ_EXTRA_SCREEN_PROTECTION (1u << 3)
#define VIRAREZ_EXTRA_SCREEN_CHARSETS (1u << 4)
#define VIRAREZ_EXTRA_SCREEN_SAVED_CURSOR (1u << 5)
#define VIRAREZ_EXTRA_SCREEN_KEYBOARD (1u << 6) /* keyboard protocol, key modifiers */
#define VIRAREZ_EXTRA_SCREEN_ALL ((1u << 7) - 1)
#define VIRAREZ_EXTRA_TERMINAL_PALETTE (1u << 0) /* all 256 entries, the host's included */
#define VIRAREZ_EXTRA_TERMINAL_COLORS (1u << 1)  /* colours the program changed */
#define VIRAREZ_EXTRA_TERMINAL_MODES (1u << 2)
#define VIRAREZ_EXTRA_TERMINAL_SCROLLING_REGION (1u << 3)
#define VIRAREZ_EXTRA_TERMINAL_TABSTOPS (1u << 4)
#define VIRAREZ_EXTRA_TERMINAL_PWD (1u << 5)
#define VIRAREZ_EXTRA_TERMINAL_TITLE (1u << 6)
#define VIRAREZ_EXTRA_TERMINAL_MOUSE_SHAPE (1u << 7)
#define VIRAREZ_EXTRA_TERMINAL_STATUS_LINE (1u << 8)
#define VIRAREZ_EXTRA_TERMINAL_ALL ((1u << 9) - 1)
/* Unknown flags, a formatter of another kind or content, or a NULL value:
 * VIRAREZ_INVALID_VALUE. */
int virarez_formatter_set(VirarezFormatter* formatter, int option, const void* value);
/* --- end of repainting ------------------------------------------------------ */

/* --- continuation ---------------------------------------------------------- */
/* The bytes that put a freshly restored terminal's parser back into the
 * half-read sequence (or UTF-8 character) this terminal is in, without
 * repeating anything already done. Needs tracking on (option 31). On
 * success *out is NULL when the continuation is empty; release a buffer
 * with virarez_free(allocator, *out, *out_len). Tracking off or the bytes
 * lost (over the limit): VIRAREZ_INVALID_VALUE. */
int virarez_terminal_continuation_alloc(VirarezTerminal* terminal,
                                        const VirarezAllocator* allocator, uint8_t** out,
                                        size_t* out_len);

/* --- snapshots ------------------------------------------------------------- */
/* The terminal's whole state (settings, both screens, pending input and
 * scrollback) as one self-checking byte stream, in a new buffer of
 * `allocator` (release with virarez_free). VIRAREZ_OVERFLOW when a length
 * does not fit its field; VIRAREZ_INVALID_VALUE for a terminal that cannot
 * be captured (for example mid-sequence without continuation tracking). */
int virarez_snapshot_encode_alloc(VirarezTerminal* terminal, const VirarezAllocator* allocator,
                                  uint8_t** out, size_t* out_len);

typedef struct VirarezSnapshotDecoder VirarezSnapshotDecoder;

/* Options of virarez_snapshot_decoder_set, allowed only before decoding. */
enum VirarezSnapshotDecoderOption {
  VIRAREZ_SNAPSHOT_CONTINUATION_LIMIT = 0, /* uint64_t: longest continuation accepted (65 MiB) */
  VIRAREZ_SNAPSHOT_TRACK_CONTINUATION = 1, /* uint8_t 0/1: the restored terminal tracks its
                                              continuation, limited by option 0 (off) */
  VIRAREZ_SNAPSHOT_COMPRESS_PAGES = 2,     /* uint8_t 0/1: keep restored scrollback compact (off) */
};

/* A decoder over `bytes`, which are not copied and must outlive it. NULL
 * bytes are accepted only with len 0. */
int virarez_snapshot_decoder_new_buf(const VirarezAllocator* allocator,
                                     VirarezSnapshotDecoder** out, const uint8_t* bytes,
                                     size_t len);
int virarez_snapshot_decoder_set(VirarezSnapshotDecoder* decoder, int option, const void* value);
/* Rebuilds the terminal (once per decoder). On success *out is a new
 * handle owned by the caller (virarez_terminal_free). VIRAREZ_END_OF_STREAM:
 * the input ended early; VIRAREZ_OVERFLOW: the continuation is over the
 * limit; VIRAREZ_INVALID_VALUE: anything else wrong with the input. */
int virarez_snapshot_decoder_decode(VirarezSnapshotDecoder* decoder, VirarezTerminal** out);
/* NULL is ignored; a decoded terminal survives its decoder. */
void virarez_snapshot_decoder_free(VirarezSnapshotDecoder* decoder);

#ifdef __cplusplus
}
#endif

#endif /* TARV_VT_VIRAREZ_H */
