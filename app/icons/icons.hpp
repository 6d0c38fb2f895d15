#pragma once
// Every icon the desktop draws is a small stroke SVG made in memory (the
// program ships no image files), and the launchers' marks (small SVG logos
// the service sends with the launcher list) are kept by launcher id. Both
// are reachable by asset path: "icons/<name>.svg" and "marks/<id>.svg".

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarv/client/launcher.hpp"
#include "tarv/ui/element.hpp"

namespace tarv::ui {
class App;
}

namespace tarv::icons {

enum class Icon : unsigned char {
  Search,
  Plus,
  FolderPlus,
  Folder,
  FolderOpen,
  Activity,
  Settings,
  Archive,
  ChevronDown,
  ChevronRight,
  ChevronLeft,
  Pin,
  Fold,
  More,
  Close,
  Stop,
  Restore,
  File,
  FileText,
  FileCode,
  FileConfig,
  Files,
  PanelRight,
  PanelRightClose,
  Terminal,
  Pencil,
  Paste,
  Photo,
  Copy,
  Check,
  Trash,
  ArrowUp,
  ArrowDown,
  Changes,
  Branch,
  Sync,
  Connect,
  Phone,
  Receipt,
  Eye,
  EyeOff,
  CollapseAll,
  BookOpen,
  Zoom,
  Sidebar,
  Inbox,
  Reveal,
  Bell,
  Shield,
  Type,
  Sessions,
  Command,
  SplitRight,
  SplitDown,
  Maximize,
  Wall,
  Open,
  Minimize,
  WindowMinimize,
  WindowMaximize,
  WindowRestore,
  Menu,
};
inline constexpr int icon_count = 62;

std::string_view name(Icon icon);
// "icons/<name>.svg".
std::string path(Icon icon);
// The icon's SVG document: a 24-unit frame drawn in strokes around its body.
std::string document(Icon icon);
// The icon as an element of `px` logical pixels, drawn in the text colour.
ui::Element sized(Icon icon, float px);

// The launchers' marks by id. A mark is kept only when it is one SVG
// document of at most 16 KiB that refers to nothing outside itself and
// runs nothing: no scripts, event attributes, links or external styles.
class Marks {
 public:
  void set(const api::Launchers& launchers);
  std::optional<std::string> mark(std::string_view id) const;
  std::vector<std::string> ids() const;

 private:
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> marks_;
};
// Whether a mark's (trimmed) text may be drawn.
bool acceptable_mark(std::string_view trimmed);

// The application's marks (an application global, empty at first).
Marks& marks(ui::App& app);
// The launcher's mark at `px`, or the terminal icon when it has none.
ui::Element launcher_glyph(ui::App& app, std::string_view launcher_id, float px);
// The same from marks already at hand (none: the terminal icon), for views
// drawn without the application.
ui::Element launcher_glyph(const Marks* marks, std::string_view launcher_id, float px);

// The asset source: icons by path, marks by "marks/<id>.svg".
std::optional<std::string> load(const Marks& marks, std::string_view path);
std::vector<std::string> list(const Marks& marks, std::string_view prefix);

}  // namespace tarv::icons
