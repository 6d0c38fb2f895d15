#pragma once
// Frames the user is waiting on.

namespace tarv::ui {

class App;

// The windows' next frames are drawn as soon as the loop is free instead of
// after the platform's idle wait: for output the user waits on, such as the
// echo of a key. The notify that makes the view dirty goes with it.
void paint_promptly(App& app);

}  // namespace tarv::ui
