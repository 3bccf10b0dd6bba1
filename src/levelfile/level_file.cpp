#include "levelfile/level_file.hpp"

#include <memory>

#include "runtime/byte_reader.hpp"
#include "runtime/fatal_error.hpp"
#include "runtime/number_text.hpp"

namespace torvik {

void loadLevel(FileSystem& files, LevelValues& values, std::string_view name) {
  try {
    const std::unique_ptr<InputFile> file = files.openForReading(name);
    ByteReader reader(*file);
    for (float& value : values) value = readNumber(reader);
  } catch (FatalError& failure) {
    failure.during(Activity::loading, name);
    throw;
  }
}

void saveLevel(FileSystem& files, const LevelValues& values, std::string_view name) {
  saveLevelText(files, levelText(values), name);
}

void saveLevelText(FileSystem& files, std::string_view text, std::string_view name) {
  try {
    const std::unique_ptr<OutputFile> file = files.openForReplacing(name);
    file->write(text);
    file->commit();
  } catch (FatalError& failure) {
    failure.during(Activity::saving, name);
    throw;
  }
}

std::string levelText(const LevelValues& values) {
  constexpr std::size_t kLongestLine = 16;
  std::string text;
  text.reserve(values.size() * kLongestLine);
  for (const float value : values) writeNumberLine(text, value);
  return text;
}

void writeNumberLine(std::string& text, float value) {
  text += formatNumber(value);
  text += " \r\n";
}

}  // namespace torvik
