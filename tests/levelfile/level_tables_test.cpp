/*
 * Checks the order in which the tables of walls, dots and faces are laid out as one array of 1056
 * values, and the state that initTables gives them. Each test starts from freshly set up tables,
 * because the fixture fills them in its constructor.
 */
#include "levelfile/level_tables.hpp"

#include <gtest/gtest.h>

namespace torvik {
namespace {

class LevelTablesTest : public ::testing::Test {
 protected:
  LevelTablesTest() { initTables(tables); }
  LevelTables tables{};
};

TEST_F(LevelTablesTest, InitialStateLeavesUpperDotsAndLastFaceAtZero) {
  const LevelValues values = toFileOrder(tables);
  for (std::size_t i = 0; i < 602 + 202; ++i) EXPECT_EQ(values[i], -1.0F) << i;
  for (std::size_t i = 804; i < 1004; ++i) EXPECT_EQ(values[i], 0.0F) << i;
  for (std::size_t i = 1004; i < 1054; ++i) EXPECT_EQ(values[i], -1.0F) << i;
  EXPECT_EQ(values[1054], 0.0F);
  EXPECT_EQ(values[1055], 0.0F);
}

TEST_F(LevelTablesTest, FileOrderRoundTripsEverySlot) {
  LevelValues values{};
  // Giving each value its own index makes a misplaced one name the position it came from.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i);
  fromFileOrder(values, tables);
  EXPECT_EQ(tables.walls.columns[0], 0.0F);
  // Row 300 of the walls is value 2 * 300 + 1 = 601, the last before the dots begin at 602.
  EXPECT_EQ(tables.walls.rows[300], 601.0F);
  EXPECT_EQ(tables.dots.columns[0], 602.0F);
  EXPECT_EQ(tables.faces.columns[0], 1004.0F);
  EXPECT_EQ(tables.faces.rows[25], 1055.0F);
  EXPECT_EQ(toFileOrder(tables), values);
}

}  // namespace
}  // namespace torvik
