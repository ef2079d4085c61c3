/*
 * Checks that a failure report keeps its entries in the order they came, writes them out as lines
 * headed by a program name, and settles one exit status from them. A second test checks the words
 * that failure numbers turn into.
 */
#include "runner/core/failure_report.h"

#include <gtest/gtest.h>

#include "runner/core/failure.h"

namespace zel {
namespace {

TEST(FailureReport, LinesInOrderAndTheFirstEndingFailureChoosesTheStatus) {
  FailureReport report;
  EXPECT_EQ(report.exit_status(), kExitNormal);
  report.Survived({"LESSON.ZEL", 12, "ILLEGAL COMMAND @REED"});
  EXPECT_EQ(report.exit_status(), kExitNormal);
  // Three endings with different statuses follow, so the test can tell the first from the last.
  report.Ending(kExitResultsNotWritten, {"RESULTS.REC", 0, "cannot write: No space left on device"});
  report.Ending(kExitLessonFailed, {"LESSON.ZEL", 14, "run-time failure 61 ended the lesson"});
  report.Ending(kExitDumpsNotWritten, {"", 0, "out: cannot write: Not a directory"});
  EXPECT_EQ(report.exit_status(), kExitResultsNotWritten);
  EXPECT_EQ(report.Lines("zel"),
            "zel: LESSON.ZEL:12: ILLEGAL COMMAND @REED\n"
            "zel: RESULTS.REC: cannot write: No space left on device\n"
            "zel: LESSON.ZEL:14: run-time failure 61 ended the lesson\n"
            "zel: out: cannot write: Not a directory\n");
}

TEST(FailureReport, FailureNumbersInWords) {
  EXPECT_EQ(FailureNumberText(failure::kDiskFull), "No space left on device");
  EXPECT_EQ(FailureNumberText(failure::kPermissionDenied), "Permission denied");
  EXPECT_EQ(FailureNumberText(failure::kPathFileAccessError), "Is a directory");
  EXPECT_EQ(FailureNumberText(failure::kIllegalFunctionCall), "illegal function call");
}

}  // namespace
}  // namespace zel
