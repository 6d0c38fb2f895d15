#pragma once
// Every user-level operation of the window has one name: a `Command`.
// Palette rows, sidebar rows and key bindings produce one and hand it to
// the root entity's `run_command`. Commands own their payload and are
// plain values, cloned each time a row or a binding runs them.
//
// These are the commands of the window's main road; the families of the
// later desktop subsystems (panes and the wall, files, snippets, menus,
// archive and organize) join the variant with the operations they name.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarv::app::commands {

struct SelectSession {
  std::string launch;
  friend bool operator==(const SelectSession&, const SelectSession&) = default;
};
struct SelectProject {
  std::string project;
  friend bool operator==(const SelectProject&, const SelectProject&) = default;
};
// Starts a session in the current folder: with a launcher's recipe, or the
// window's default command when none.
struct StartSession {
  std::optional<std::string> launcher;
  friend bool operator==(const StartSession&, const StartSession&) = default;
};
// Opens the palette's agents list (a known folder) or asks for a folder.
struct NewSession {
  friend bool operator==(const NewSession&, const NewSession&) = default;
};
struct QuickAccess {
  friend bool operator==(const QuickAccess&, const QuickAccess&) = default;
};
struct StopSession {
  std::string launch;
  friend bool operator==(const StopSession&, const StopSession&) = default;
};
struct RestartSession {
  std::string launch;
  friend bool operator==(const RestartSession&, const RestartSession&) = default;
};
struct RenameSession {
  std::string launch;
  friend bool operator==(const RenameSession&, const RenameSession&) = default;
};
// Archives a run's session, or brings an ended or archived one back, after
// asking the service how it can be done.
struct ArchiveSession {
  std::string launch;
  friend bool operator==(const ArchiveSession&, const ArchiveSession&) = default;
};
struct RestoreSession {
  std::string launch;
  friend bool operator==(const RestoreSession&, const RestoreSession&) = default;
};
// Shows or hides the archived sessions page.
struct ToggleArchived {
  friend bool operator==(const ToggleArchived&, const ToggleArchived&) = default;
};
// Archives every ended session, of one folder or of all of them.
struct ArchiveEnded {
  std::optional<std::string> folder;
  friend bool operator==(const ArchiveEnded&, const ArchiveEnded&) = default;
};
// A saved snippet: a command run in a new shell session, or a text pasted
// into the selected terminal.
struct RunSnippet {
  std::string id;
  friend bool operator==(const RunSnippet&, const RunSnippet&) = default;
};
struct PasteSnippet {
  std::string id;
  friend bool operator==(const PasteSnippet&, const PasteSnippet&) = default;
};
// Hands material (text selected in a terminal, cleaned) to the live agent
// of run `launch`: pasted there without Enter after the service's preview.
struct SendMaterial {
  std::string launch;
  std::string material;
  friend bool operator==(const SendMaterial&, const SendMaterial&) = default;
};
// Marks the session's attention as handled.
struct Acknowledge {
  std::string launch;
  friend bool operator==(const Acknowledge&, const Acknowledge&) = default;
};
struct AddWorkspace {
  friend bool operator==(const AddWorkspace&, const AddWorkspace&) = default;
};
struct ToggleGroup {
  std::string group;
  friend bool operator==(const ToggleGroup&, const ToggleGroup&) = default;
};
struct ToggleMoreRows {
  std::string group;
  friend bool operator==(const ToggleMoreRows&, const ToggleMoreRows&) = default;
};
// The next page of a folder's older sessions from the service.
struct LoadMoreFolder {
  std::string folder;
  friend bool operator==(const LoadMoreFolder&, const LoadMoreFolder&) = default;
};
struct RefreshSessions {
  friend bool operator==(const RefreshSessions&, const RefreshSessions&) = default;
};
struct Reconnect {
  friend bool operator==(const Reconnect&, const Reconnect&) = default;
};

// The pane area's commands. Splits with a new session ask for the agent
// first; `SplitWith` splits the selected pane with a session already open.
struct SplitNew {
  bool down = false;
  friend bool operator==(const SplitNew&, const SplitNew&) = default;
};
struct SplitWith {
  std::string launch;
  bool down = false;
  friend bool operator==(const SplitWith&, const SplitWith&) = default;
};
// Closes a pane of the current layout; its session keeps running. An empty
// launch names the focused pane.
struct ClosePane {
  std::string launch;
  friend bool operator==(const ClosePane&, const ClosePane&) = default;
};
struct ZoomPane {
  friend bool operator==(const ZoomPane&, const ZoomPane&) = default;
};
enum class PaneDirection : unsigned char { Left, Right, Up, Down };
struct FocusPane {
  PaneDirection direction = PaneDirection::Left;
  friend bool operator==(const FocusPane&, const FocusPane&) = default;
};
struct ToggleWall {
  friend bool operator==(const ToggleWall&, const ToggleWall&) = default;
};
struct WallAdd {
  std::string launch;
  friend bool operator==(const WallAdd&, const WallAdd&) = default;
};
struct WallRemove {
  std::string launch;
  friend bool operator==(const WallRemove&, const WallRemove&) = default;
};

// Commands without a payload, one window operation each.
struct AddFile {
  friend bool operator==(const AddFile&, const AddFile&) = default;
};
struct FindFile {
  friend bool operator==(const FindFile&, const FindFile&) = default;
};
struct SearchText {
  friend bool operator==(const SearchText&, const SearchText&) = default;
};
struct ToggleFiles {
  friend bool operator==(const ToggleFiles&, const ToggleFiles&) = default;
};
struct ToggleChanges {
  friend bool operator==(const ToggleChanges&, const ToggleChanges&) = default;
};
struct ToggleActivity {
  friend bool operator==(const ToggleActivity&, const ToggleActivity&) = default;
};
struct ToggleSidebar {
  friend bool operator==(const ToggleSidebar&, const ToggleSidebar&) = default;
};
struct ToggleSidebarLayout {
  friend bool operator==(const ToggleSidebarLayout&, const ToggleSidebarLayout&) = default;
};
struct OpenSettings {
  friend bool operator==(const OpenSettings&, const OpenSettings&) = default;
};
struct ShowShortcuts {
  friend bool operator==(const ShowShortcuts&, const ShowShortcuts&) = default;
};
struct RestartCore {
  friend bool operator==(const RestartCore&, const RestartCore&) = default;
};
struct QuitAll {
  friend bool operator==(const QuitAll&, const QuitAll&) = default;
};
struct ToggleTerminalWide {
  friend bool operator==(const ToggleTerminalWide&, const ToggleTerminalWide&) = default;
};
struct ResetSidebarSizes {
  friend bool operator==(const ResetSidebarSizes&, const ResetSidebarSizes&) = default;
};
struct ShowPermissions {
  friend bool operator==(const ShowPermissions&, const ShowPermissions&) = default;
};

struct RemindMenu {
  std::string launch;
  friend bool operator==(const RemindMenu&, const RemindMenu&) = default;
};
// change 0 pins (value 1) or unpins (0); 1 marks unread (1) or read (0);
// 2 hides with a reminder choice (0 in an hour, 1 tonight, 2 tomorrow,
// 3 none); 3 puts a hidden session back.
struct Organize {
  std::string launch;
  unsigned char change = 0;
  unsigned char value = 0;
  friend bool operator==(const Organize&, const Organize&) = default;
};
// A path to the clipboard, with a notice that says so.
struct CopyProjectPath {
  std::string path;
  friend bool operator==(const CopyProjectPath&, const CopyProjectPath&) = default;
};
// A path shown in the desktop's file manager.
struct RevealInFinder {
  std::string path;
  friend bool operator==(const RevealInFinder&, const RevealInFinder&) = default;
};
// A file of the selected project opened in the files panel, at a line.
struct OpenProjectFile {
  std::string path;  // relative to the project folder
  std::optional<std::uint32_t> line;
  friend bool operator==(const OpenProjectFile&, const OpenProjectFile&) = default;
};
// Text to the clipboard, without a notice.
struct CopyText {
  std::string text;
  friend bool operator==(const CopyText&, const CopyText&) = default;
};
// A path typed into the selected session's terminal.
struct PastePath {
  std::string path;
  friend bool operator==(const PastePath&, const PastePath&) = default;
};
// A project file opened outside the window: with the system's default
// program, or with the configured editor.
struct OpenExternalFile {
  std::string cwd, path;
  bool system_default = true;
  friend bool operator==(const OpenExternalFile&, const OpenExternalFile&) = default;
};

// The settings where agents are installed, opened on the ones not found
// yet when `focus_uninstalled`; and the settings of custom launchers.
struct ShowIntegrations {
  bool focus_uninstalled = false;
  friend bool operator==(const ShowIntegrations&, const ShowIntegrations&) = default;
};
struct ShowLaunchers {
  friend bool operator==(const ShowLaunchers&, const ShowLaunchers&) = default;
};
// The selected run's row shown in the sidebar: the sidebar shown and the
// run's group unfolded.
struct RevealSelected {
  friend bool operator==(const RevealSelected&, const RevealSelected&) = default;
};
// The saved commands and texts of a project folder, in the settings.
struct ManageSnippets {
  std::string folder;
  friend bool operator==(const ManageSnippets&, const ManageSnippets&) = default;
};

// 0 automatic, 1 side by side, 2 stacked.
struct SetSidebarLayout {
  unsigned char mode = 0;
  friend bool operator==(const SetSidebarLayout&, const SetSidebarLayout&) = default;
};
// Mode 1 adds step points to the terminal font size; mode 0 resets it.
struct ZoomFont {
  unsigned char mode = 0;
  signed char step = 0;
  friend bool operator==(const ZoomFont&, const ZoomFont&) = default;
};
// Images attached to a run's terminal; none: the selected run.
struct InsertImages {
  std::optional<std::string> launch;
  friend bool operator==(const InsertImages&, const InsertImages&) = default;
};

// A project's own commands, from its menu. `project` is the folder path.
// Opens the agents palette aimed at the folder.
struct NewSessionIn {
  std::string folder;
  friend bool operator==(const NewSessionIn&, const NewSessionIn&) = default;
};
struct RenameProject {
  std::string project;
  friend bool operator==(const RenameProject&, const RenameProject&) = default;
};
// Moves the project by `offset` places in the project order.
struct MoveProject {
  std::string project;
  std::int64_t offset = 0;
  friend bool operator==(const MoveProject&, const MoveProject&) = default;
};
struct RemoveProject {
  std::string project;
  friend bool operator==(const RemoveProject&, const RemoveProject&) = default;
};
// A folder that is no project and has no sessions: the window moves off it.
struct LeaveFolder {
  std::string path;
  friend bool operator==(const LeaveFolder&, const LeaveFolder&) = default;
};
struct StartWorktree {
  std::string project;
  friend bool operator==(const StartWorktree&, const StartWorktree&) = default;
};
// Offers the project's existing worktrees for adoption.
struct ForeignWorktrees {
  std::string project;
  friend bool operator==(const ForeignWorktrees&, const ForeignWorktrees&) = default;
};
struct CleanWorktrees {
  std::string project;
  friend bool operator==(const CleanWorktrees&, const CleanWorktrees&) = default;
};
// A link from a terminal, handed to the desktop's opener.
struct OpenUrl {
  std::string url;
  friend bool operator==(const OpenUrl&, const OpenUrl&) = default;
};

// The picked session rows, in sidebar order: archived together (each after
// its own check), or hidden for now while they go on running.
struct ArchiveMany {
  std::vector<std::string> launches;
  friend bool operator==(const ArchiveMany&, const ArchiveMany&) = default;
};
struct StashMany {
  std::vector<std::string> launches;
  friend bool operator==(const StashMany&, const StashMany&) = default;
};
struct ClearPicks {
  friend bool operator==(const ClearPicks&, const ClearPicks&) = default;
};
// The clipboard into a run's terminal, and the find bar of that terminal.
struct PasteIntoTerminal {
  std::string launch;
  friend bool operator==(const PasteIntoTerminal&, const PasteIntoTerminal&) = default;
};
struct FindInTerminal {
  std::string launch;
  friend bool operator==(const FindInTerminal&, const FindInTerminal&) = default;
};

// The activity board shown (opened when it is not, never closed).
struct OpenActivity {
  friend bool operator==(const OpenActivity&, const OpenActivity&) = default;
};
// These runs' finished turns marked read, in order.
struct MarkRead {
  std::vector<std::string> launches;
  friend bool operator==(const MarkRead&, const MarkRead&) = default;
};
struct RemoveWorktree {
  std::string path;
  friend bool operator==(const RemoveWorktree&, const RemoveWorktree&) = default;
};
struct AdoptWorktree {
  std::string project;
  std::string path;
  friend bool operator==(const AdoptWorktree&, const AdoptWorktree&) = default;
};
// A path clicked in the terminal of run `launch`.
struct OpenTerminalPath {
  std::string launch;
  std::string path;
  std::optional<std::uint32_t> line;
  bool is_dir = false;
  friend bool operator==(const OpenTerminalPath&, const OpenTerminalPath&) = default;
};
// A command typed, not run, into a new plain shell with this title.
struct TypeInShell {
  std::string title;
  std::string text;
  friend bool operator==(const TypeInShell&, const TypeInShell&) = default;
};
// An agent started by its launcher from the getting-started page.
struct StartAgent {
  std::string launcher;
  friend bool operator==(const StartAgent&, const StartAgent&) = default;
};
struct RecheckReadiness {
  friend bool operator==(const RecheckReadiness&, const RecheckReadiness&) = default;
};
// A project looked at in the sidebar without making it current.
struct BrowseProject {
  std::string path;
  friend bool operator==(const BrowseProject&, const BrowseProject&) = default;
};
// A group's folded rows shown, or folded again.
struct ToggleFoldedRows {
  std::string group;
  friend bool operator==(const ToggleFoldedRows&, const ToggleFoldedRows&) = default;
};
// The wall opened with these active runs.
struct WallOpenActive {
  std::vector<std::string> launches;
  friend bool operator==(const WallOpenActive&, const WallOpenActive&) = default;
};
struct ToggleFullScreen {
  friend bool operator==(const ToggleFullScreen&, const ToggleFullScreen&) = default;
};
// The window closed once its close guard agrees.
struct CloseWindow {
  friend bool operator==(const CloseWindow&, const CloseWindow&) = default;
};

using Command = std::variant<
    SelectSession, SelectProject, StartSession, NewSession, QuickAccess, StopSession,
    RestartSession, RenameSession, AddWorkspace, ToggleGroup, ToggleMoreRows, LoadMoreFolder,
    RefreshSessions, Reconnect, SplitNew, SplitWith, ClosePane, ZoomPane, FocusPane, ToggleWall,
    WallAdd, WallRemove, AddFile, FindFile, SearchText, ToggleFiles, ToggleChanges, ToggleActivity,
    ToggleSidebar, ToggleSidebarLayout, OpenSettings, ShowShortcuts, RestartCore, QuitAll,
    ToggleTerminalWide, ResetSidebarSizes, ToggleArchived, ShowPermissions, ArchiveEnded,
    RunSnippet, PasteSnippet, SetSidebarLayout, ZoomFont, InsertImages, Acknowledge, ArchiveSession,
    RestoreSession, RemindMenu, Organize, CopyProjectPath, RevealInFinder, SendMaterial,
    OpenProjectFile, CopyText, PastePath, OpenExternalFile, ShowIntegrations, ShowLaunchers,
    ManageSnippets, RevealSelected, NewSessionIn, RenameProject, MoveProject, RemoveProject,
    LeaveFolder, StartWorktree, ForeignWorktrees, CleanWorktrees, OpenUrl, ArchiveMany, StashMany,
    ClearPicks, PasteIntoTerminal, FindInTerminal, OpenActivity, MarkRead, RemoveWorktree,
    AdoptWorktree, OpenTerminalPath, TypeInShell, StartAgent, RecheckReadiness, BrowseProject,
    ToggleFoldedRows, WallOpenActive, ToggleFullScreen, CloseWindow>;

}  // namespace tarv::app::commands
