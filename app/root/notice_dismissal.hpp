#pragma once
// Which status texts leave the status line by themselves once read.

#include <optional>
#include <string>
#include <utility>

#include "operations/archive_undo.hpp"
#include "sidebar/status_vocabulary.hpp"

namespace tarv::app {

// Whether `text` goes a few seconds after it is shown: a success, by the
// tone it was given with (`given`, when it was given for this very text)
// or else by its wording, that does not carry an archive's undo offer.
bool dismissed_once_read(const std::string& text,
                         const std::optional<std::pair<std::string, status::NoticeTone>>& given,
                         const std::optional<operations::ArchiveUndo>& undo);

}  // namespace tarv::app
