/*
 * Checks what a fatal error leaves behind, first as text and then as a console delivers it. An
 * error carries a number and a two-part place; reportLine words these for the screen or redirected
 * output, and plainWords adds activity, file and reason for standard error. The console tests set
 * up their fakes first, because the console holds on to them, then print, report, and read back
 * the grid, the bytes and the device's counters.
 */
#include "runtime/fatal_report.hpp"

#include <gtest/gtest.h>

#include <cerrno>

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
  // 200 has no message of its own, so the line falls back to the unprintable wording but keeps the
  // place.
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
  testing::ErrorSink errors{device};
  Console console{{device, nullptr, nullptr, &errors}};
  console.setWidth40();
  // The cursor stays behind the question, so the report has to start a new row itself.
  console.printText("laad bestand? J/N", LineEnd::stay);
  reportFatalError(console, kMissingFile);
  // The 54 characters wrap at 40 columns: 34 up to the blanks behind TORVIK plus `at add` fill
  // this row, and the other 14 go to the next.
  EXPECT_EQ(rowText(console.grid(), 2), "File not found in module TORVIK   at add");
  EXPECT_EQ(rowText(console.grid(), 3).substr(0, 15), "ress 0004:00AB ");
  EXPECT_EQ(rowText(console.grid(), 4), std::string(40, ' '));
  EXPECT_EQ(rowText(console.grid(), 5).substr(0, 32), "Hit any key to return to system ");
  EXPECT_EQ(device.keyWaits, 1);
  EXPECT_EQ(device.giveBacks, 1);
  EXPECT_EQ(errors.bytes, plainWords(kMissingFile) + "\n");
  EXPECT_EQ(errors.giveBacksAtFirstWrite, 1);  // readable once the screen is gone
}

TEST(FatalReport, RedirectedReportAndWordsOnStandardError) {
  testing::ScriptedDevice device;
  testing::StringSink out;
  testing::ErrorSink errors{device};
  Console console{{device, &out, nullptr, &errors}};
  console.printText("laad bestand? J/N", LineEnd::stay);
  reportFatalError(console, kMissingFile);
  // Redirected output gets carriage return and line feed, the first pair closing the question's
  // line; standard error gets a bare line feed.
  EXPECT_EQ(out.bytes, "laad bestand? J/N\r\n" + reportLine(kMissingFile) + "\r\n");
  EXPECT_EQ(errors.bytes, plainWords(kMissingFile) + "\n");
  EXPECT_EQ(device.keyWaits, 0);
  EXPECT_EQ(device.giveBacks, 1);
}

TEST(FatalReport, PlainWordsNameWhatFailedOnWhichFileAndWhy) {
  // A system error of 0 means the system gave no reason, so the words need another source for one
  // or go without.
  const auto failure = [](int number, FailurePlace where, int systemError) {
    return FatalError(number, where, systemError);
  };
  // The words give what was tried, the reason, then the screen wording in brackets. Overflow
  // brings a fixed reason, `because` supplies one for TERM, and with neither activity nor reason
  // only `stopped` remains. Where `during` is called twice the first call stays, so the innermost
  // activity is named.
  const struct {
    FatalError failure;
    const char* words;
  } cases[] = {
      {failure(error::diskFull, place::saveWrite, ENOSPC).during(Activity::saving, "level.map"),
       "torvik: cannot save level.map: No space left on device (Disk full in module TORVIK   at "
       "address 0004:0013)"},
      {failure(error::overflow, place::parseNumber, 0).during(Activity::loading, "a.map"),
       "torvik: cannot load a.map: a value is too large for a single-precision number (Overflow "
       "in module TORVIK   at address 0002:0010)"},
      {failure(error::permissionDenied, place::saveClose, EROFS).during(Activity::saving, "b"),
       "torvik: cannot save b: Read-only file system (Permission denied in module TORVIK   at "
       "address 0004:0014)"},
      {failure(error::illegalFunctionCall, place::setWidth40, 0)
           .during(Activity::starting)
           .because("TERM is not set"),
       "torvik: cannot start: TERM is not set (Illegal function call in module TORVIK   at "
       "address 0002:0005)"},
      {failure(error::deviceIoError, place::standardInput, EIO)
           .during(Activity::readingInput, "standard input"),
       "torvik: cannot read standard input: Input/output error (Device I/O error in module "
       "TORVIK   at address 0005:0001)"},
      {failure(error::fileNotFound, place::loadOpen, ENOENT)
           .during(Activity::loading, "inner")
           .during(Activity::saving, "outer"),
       "torvik: cannot load inner: No such file or directory (File not found in module TORVIK   "
       "at address 0004:0001)"},
      {failure(error::illegalFunctionCall, place::locate, 0),
       "torvik: stopped (Illegal function call in module TORVIK   at address 0002:0003)"},
  };
  for (const auto& [failed, words] : cases) EXPECT_EQ(plainWords(failed), words);
}

TEST(FatalReport, RedirectedInputAloneAlsoSkipsTheKeyWait) {
  testing::ScriptedDevice device;
  testing::StringSource in("");
  // Only the input is redirected: the report still goes to the screen, where the last check finds
  // it.
  Console console{{device, nullptr, &in}};
  console.setWidth40();
  reportFatalError(console, kMissingFile);
  EXPECT_EQ(device.keyWaits, 0);
  EXPECT_EQ(rowText(console.grid(), 2).substr(0, 14), "File not found");
}

}  // namespace
}  // namespace torvik
