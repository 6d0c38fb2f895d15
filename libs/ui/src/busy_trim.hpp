#pragma once
// When the window hands memory freed by a busy spell of frames back to the
// system: output pouring into terminals paints frame after frame, and the
// rows, pictures and received output it goes through are freed on the
// window's thread and its connection's reading threads alike. The
// allocator keeps what was freed in each thread's arena (megabytes on a
// wall of printing panes) until told to give it back, which it is once the
// frames stop; a few frames (a key's echo) are not worth waking for.

namespace tarv::ui {

class BusyTrim {
 public:
  // Frames in a spell that make it worth a trim once they stop, and how
  // long without a frame counts as stopped.
  static constexpr int busy_frames = 120;
  static constexpr int quiet_ms = 2000;

  // A frame was painted; true when the quiet wait should (re)start.
  bool painted() {
    if (frames_ < busy_frames) ++frames_;
    return frames_ >= busy_frames;
  }
  // The quiet wait ran out: true when the memory is to be handed back
  // (once a spell; the next spell starts counting afresh).
  bool quiet() {
    const bool due = frames_ >= busy_frames;
    frames_ = 0;
    return due;
  }

 private:
  int frames_ = 0;
};

}  // namespace tarv::ui
