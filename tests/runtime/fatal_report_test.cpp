#include "runtime/fatal_report.hpp"

#include <gtest/gtest.h>

#include "runtime/error_table.hpp"
#include "support/fakes.hpp"
#include "support/screen_text.hpp"

namespace torvik {
namespace {

using testing::rowText;

const FatalError kMissingFile{error::fileNotFound, {0x0004, 0x00AB}};

TEST(FatalReport, LineNamesMessageModuleAndPlace) {
  EXPECT_EQ(reportLine(kMissingFile), "File not found in module TORVIK   at address 0004:00AB");
  EXPECT_EQ(reportLine(kMissingFile).size(), 54U);
  EXPECT_EQ(reportLine(FatalError{200, {0xFFFF, 0}}),
            "Unprintable error in module TORVIK   at address FFFF:0000");
}

TEST(FatalReport, EveryReachableNumberHasItsMessage) {
  const std::pair<int, const char*> table[] = {
      {5, "Illegal function call"},   {6, "Overflow"},          {13, "Type mismatch"},
      {53, "File not found"},         {57, "Device I/O error"}, {61, "Disk full"},
      {62, "Input past end of file"}, {67, "Too many files"},   {68, "Device unavailable"},
      {70, "Permission denied"},      {71, "Disk not ready"},   {72, "Disk-media error"},
      {75, "Path/File access error"}, {76, "Path not found"}};
  for (const auto& [number, message] : table) EXPECT_EQ(errorMessage(number), message);
  EXPECT_EQ(errorMessage(0), "Unprintable error");
}

TEST(FatalReport, OnTheScreenBelowTheQuestionThenTheKeyWait) {
  testing::ScriptedDevice device;
  testing::StringSink echo;
  Console console{{device, nullptr, nullptr, &echo}};
  console.setWidth40();
  console.printText("laad bestand? J/N", LineEnd::stay);
  reportFatalError(console, kMissingFile);
  EXPECT_EQ(rowText(console.grid(), 2), "File not found in module TORVIK   at add");
  EXPECT_EQ(rowText(console.grid(), 3).substr(0, 15), "ress 0004:00AB ");
  EXPECT_EQ(rowText(console.grid(), 4), std::string(40, ' '));
  EXPECT_EQ(rowText(console.grid(), 5).substr(0, 32), "Hit any key to return to system ");
  EXPECT_EQ(device.keyWaits, 1);
  EXPECT_EQ(device.giveBacks, 1);
  EXPECT_EQ(echo.bytes, reportLine(kMissingFile) + "\n");  // readable once the screen is gone
}

TEST(FatalReport, RedirectedOutputGetsThePlainLineAndNoKeyWait) {
  testing::ScriptedDevice device;
  testing::StringSink out;
  Console console{{device, &out}};
  console.printText("laad bestand? J/N", LineEnd::stay);
  reportFatalError(console, kMissingFile);
  EXPECT_EQ(out.bytes, "laad bestand? J/N\r\n" + reportLine(kMissingFile) + "\r\n");
  EXPECT_EQ(device.keyWaits, 0);
  EXPECT_EQ(device.giveBacks, 1);
}

TEST(FatalReport, RedirectedInputAloneAlsoSkipsTheKeyWait) {
  testing::ScriptedDevice device;
  testing::StringSource in("");
  Console console{{device, nullptr, &in}};
  console.setWidth40();
  reportFatalError(console, kMissingFile);
  EXPECT_EQ(device.keyWaits, 0);
  EXPECT_EQ(rowText(console.grid(), 2).substr(0, 14), "File not found");
}

}  // namespace
}  // namespace torvik
