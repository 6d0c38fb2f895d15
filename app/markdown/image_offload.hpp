#pragma once
// Picture checks of a window run on the UI layer's background pool; their
// results come back on the UI thread through the executor's loop.

#include "markdown/image_check.hpp"
#include "tarv/ui/executor.hpp"

namespace tarv::markdown {

// `executor` must outlive every check handed over (the app's executor).
ImageCheckOffload background_checks(ui::Executor& executor);

}  // namespace tarv::markdown
