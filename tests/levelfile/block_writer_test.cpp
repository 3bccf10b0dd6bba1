/*
 * Checks how BlockWriter cuts a stream of bytes into blocks of 512 bytes. A fake output file keeps
 * each write as a separate string, so the tests see both the bytes and where one write ends.
 */
#include "levelfile/block_writer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvik {
namespace {

class BlockRecorder final : public OutputFile {
 public:
  void write(std::string_view bytes) override { blocks.emplace_back(bytes); }
  void commit() override {}
  std::vector<std::string> blocks;
};

TEST(BlockWriter, WritesAFullBlockOnlyWhenTheNextByteComes) {
  BlockRecorder file;
  BlockWriter writer(file);
  writer.put(std::string(500, 'a'));
  writer.put(std::string(12, 'b'));
  EXPECT_TRUE(file.blocks.empty());
  // 500 + 12 bytes fill a block of 512 exactly, yet it stays buffered; byte 513 sends it out.
  writer.put("c");
  ASSERT_EQ(file.blocks.size(), 1U);
  EXPECT_EQ(file.blocks[0], std::string(500, 'a') + std::string(12, 'b'));
  writer.flush();
  ASSERT_EQ(file.blocks.size(), 2U);
  EXPECT_EQ(file.blocks[1], "c");
}

TEST(BlockWriter, SplitsLongInputAndFlushesNothingWhenEmpty) {
  BlockRecorder file;
  BlockWriter writer(file);
  writer.flush();
  EXPECT_TRUE(file.blocks.empty());
  writer.put(std::string(1100, 'x'));
  writer.flush();
  writer.flush();
  // 1100 bytes are 512 + 512 + 76; the second flush finds nothing left and adds no empty block.
  ASSERT_EQ(file.blocks.size(), 3U);
  EXPECT_EQ(file.blocks[0].size(), 512U);
  EXPECT_EQ(file.blocks[1].size(), 512U);
  EXPECT_EQ(file.blocks[2].size(), 76U);
}

}  // namespace
}  // namespace torvik
