/*
 * Loads and saves a level as text through LevelFiles, which does the work on the file system. A
 * save makes the whole text first and then writes and commits it as one replacement; errors on
 * either path gain the activity and file name before they go on to the caller.
 */
#include "levelfile/level_file.hpp"

#include <memory>

#include "runtime/byte_reader.hpp"
#include "runtime/error_table.hpp"
#include "runtime/fatal_error.hpp"
#include "runtime/number_text.hpp"

namespace torvik {

void loadLevel(LevelFiles& files, LevelValues& values, std::string_view name) {
  try {
    const std::unique_ptr<InputFile> file = files.openForReading(name);
    ByteReader reader(*file);
    // Values are filled in place, so a load that fails midway leaves the earlier ones already
    // overwritten.
    for (float& value : values) value = readNumber(reader);
  } catch (FatalError& failure) {
    if (failure.number() == error::inputPastEndOfFile) {
      failure.because(fewerValuesThan(kLevelValueCount));
    }
    failure.during(Activity::loading, name);
    throw;
  }
}

void saveLevel(LevelFiles& files, const LevelValues& values, std::string_view name) {
  saveLevelText(files, levelText(values), name, false);
}

std::optional<std::string> saveLevelText(LevelFiles& files, std::string_view text,
                                         std::string_view name, bool watchReplaced) {
  try {
    const std::unique_ptr<OutputFile> file = files.openForReplacing(name);
    file->write(text);
    // Asked for before the commit, since the commit is what replaces the old file.
    if (watchReplaced) file->watchWhatIsReplaced();
    file->commit();
    return watchReplaced ? file->replacedContent() : std::nullopt;
  } catch (FatalError& failure) {
    failure.during(Activity::saving, name);
    throw;
  }
}

namespace {

// The 3 are the space, CR and LF that putNumberLine adds.
constexpr std::size_t kLongestLine = kLongestNumberText + 3;

char* putNumberLine(char* out, float value) noexcept {
  out = putNumberText(out, value);
  for (const char end : {' ', '\r', '\n'}) *out++ = end;
  return out;
}

}  // namespace

// Put in place: a text and an append for each line took half as long as the file system's
// part of a save on a fast disk.
std::string levelText(const LevelValues& values) {
  // Room for every line at its longest, so putNumberLine needs no bounds check; the unused end is
  // cut off below.
  std::string text(values.size() * kLongestLine, '\0');
  char* out = text.data();
  for (const float value : values) out = putNumberLine(out, value);
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

}  // namespace torvik
