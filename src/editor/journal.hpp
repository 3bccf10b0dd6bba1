#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/editor.hpp"
#include "editor/rescue.hpp"
#include "levelfile/file_system.hpp"
#include "levelfile/journal_format.hpp"
#include "levelfile/journal_writer.hpp"
#include "runtime/console_device.hpp"

namespace torvik {

// What the journal of a run needs to know of it.
struct JournalSettings {
  std::string levelFile;
  RescueDirectories directories;
  JournalHolder holder;  // this run
  // `torvik --recover`: the level of a journal left behind is rescued, in a redirected run
  // too, and the rescue is not said but handed to recovered().
  bool recover = false;
};

// The record of the level that an editor on a terminal keeps while it runs, so that no edit
// on screen at an idle moment is lost to an end that no handler sees (SIGKILL, a power cut).
// The level is handed to the journal's writer when the editor is about to wait for a key
// with the level changed since the last hand-over; the writer writes and syncs it as soon as
// the disk allows, while the keys go on. The journal is the mark that tells a second editor
// of the same level that this one is at work: the kernel drops its lock when this process
// ends.
class EditJournal final : public IdleWork {
 public:
  using Clock = std::chrono::system_clock;

  EditJournal(FileSystem& files, const EditorState& state) noexcept
      : files_(files), state_(state) {}

  // Before the terminal is taken. Refuses, with a FatalError that says which process and
  // since when, a level that another editor is editing; rescues the level of a journal left
  // by an editor that is gone (unless `level.map` or a rescue made already holds it), and
  // holds a journal of this run's own when `keep`. Marks of editors that are gone go. What it
  // found is said in `lines`.
  void start(const JournalSettings& settings, bool keep);

  void beforeWaiting() noexcept override;

  // At the end: the journal goes, unless it holds edits that `kept` says were kept nowhere.
  // Returns what standard error should say of a journal that failed meanwhile, else "", at
  // this call and at any later one, which does nothing else.
  std::string end(bool kept) noexcept;

  // What `start` found, and what became of a journal that moved meanwhile.
  const std::vector<std::string>& lines() const noexcept { return lines_; }

  // With `recover`: the rescue that `start` made of a journal left behind, or found made.
  const std::optional<std::string>& recovered() const noexcept { return recovered_; }

 private:
  void lookAt(const std::string& path, bool rescue);
  bool tryToKeep(const std::string& path, bool privateDirectory);
  void holdMark(const std::string& path, bool keep);
  void removeMarksOfEditorsGone(const std::string& state, const std::string& ownMark);
  bool rescueLeftBehind(HoldOutcome& found, const std::string& path);
  bool removeWithoutRecord(HoldOutcome& found, const std::string& path);
  void startWriting();
  void hand(const LevelValues& level);
  void noteWriterFailure();
  void moveAfterFailure() noexcept;

  FileSystem& files_;
  const EditorState& state_;
  JournalSettings settings_;
  std::vector<std::string> lines_;
  std::unique_ptr<HeldFile> journal_;  // held, until its writer takes it
  std::unique_ptr<JournalWriter> writer_;
  std::unique_ptr<HeldFile> mark_;
  std::unique_ptr<HeldLock> levelHold_;        // this run's mark on the level file itself
  std::optional<FatalError> journalUnlocked_;  // why the journal kept has no lock
  std::string journalPath_;
  std::string fallbackPath_;  // where the journal goes when its first place fails
  std::string header_;
  std::optional<LevelValues> handed_;  // the level last handed to the writer
  std::uint64_t editsSeen_ = 0;        // the editor's count of edits at that moment
  std::optional<FatalError> failure_;
  std::optional<std::string> recovered_;
};

}  // namespace torvik
