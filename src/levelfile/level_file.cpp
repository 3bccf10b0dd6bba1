#include "levelfile/level_file.hpp"

#include <memory>

#include "runtime/byte_reader.hpp"
#include "runtime/number_text.hpp"

namespace torvik {

void loadLevel(FileSystem& files, LevelValues& values) {
  const std::unique_ptr<InputFile> file = files.openForReading(kLevelFileName);
  ByteReader reader(*file);
  for (float& value : values) value = readNumber(reader);
}

void saveLevel(FileSystem& files, const LevelValues& values) {
  const std::unique_ptr<OutputFile> file = files.openForReplacing(kLevelFileName);
  BlockWriter writer(*file);
  for (const float value : values) writeNumberLine(writer, value);
  writer.flush();
  file->commit();
}

void writeNumberLine(BlockWriter& file, float value) {
  file.put(formatNumber(value));
  file.put(" \r\n");
}

}  // namespace torvik
