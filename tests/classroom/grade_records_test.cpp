/*
 * Feeds the text of grade files to the parser and finished rows to the CSV writer, each on its
 * own. The parser has to pick whole records out of text that may be cut short or hold other lines;
 * the writer has to keep students' text from breaking the table or acting as a formula.
 */
#include "server/classroom/grade_records.h"

#include <gtest/gtest.h>

namespace classroom {
namespace {

// Two records as a lesson writes them: one with the per-question lines, one summary only,
// then one cut short by a stopped run.
constexpr const char* kFile =
    "@@@@@@@\r\n     03-15-1992      14:05:09       2         4 \r\n\r\nStudent 12\r\nClass B\r\n"
    "Q#: 1 TRY: 1 \r\nQ#: 2 TRY: 2 \r\nQ#: 3 TRY: 0 \r\nQ#: 4 TRY: 1 \r\nSUMMARY RIGHT: 3  of  4  =  75 %\r\n"
    "@@@@@@@\r\n     03-16-1992      09:00:00       0         3 \r\n SUMMARY\r\n"
    "SUMMARY RIGHT: 2  of  3  =  66.66666 %\r\n"
    "@@@@@@@\r\n     03-16-1992      09:10:00       0         3 \r\n\r\nQ#: 1 TRY: 1 \r\n";

TEST(GradeRecordsTest, WholeRecordsInOrder) {
  auto records = ParseGradeRecords(kFile);
  // The third record has no SUMMARY RIGHT line, so it is dropped.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].date, "03-15-1992");
  EXPECT_EQ(records[0].time, "14:05:09");
  EXPECT_EQ(records[0].info, (std::vector<std::string>{"Student 12", "Class B"}));
  EXPECT_EQ(records[0].asked, 4);
  EXPECT_EQ(records[0].right, 3);
  // The percentage stays text, exactly as the lesson wrote it: "66.66666" is not rounded and
  // ".390625" gets no leading zero.
  EXPECT_EQ(records[0].percent, "75");
  EXPECT_EQ(records[1].percent, "66.66666");
  EXPECT_TRUE(records[1].info.empty());
  EXPECT_EQ(records[1].asked, 3);
  // Result lines and noise around records are no records.
  EXPECT_TRUE(ParseGradeRecords("Q1 42\r\nQ2 7 0 ;09:05:30\r\n@@@@@@@\r\n").empty());
  EXPECT_TRUE(ParseGradeRecords("").empty());
  // Plain "\n" line ends work as well as "\r\n".
  EXPECT_EQ(ParseGradeRecords("@@@@@@@\n     03-15-1992      14:05:09       0         1 \n\n"
                              "SUMMARY RIGHT: 1  of  256  =  .390625 %\n")[0].percent,
            ".390625");
}

TEST(GradeRecordsTest, CsvQuotesAndDefusesFormulas) {
  std::vector<GradeRow> rows = {
      {"Anna, \"the\" First", "Algebra", "FRACT", "GRADES.TXT", 1, "03-15-1992 14:05:09", 4, 3, "75"},
      {"=HYPERLINK(\"x\")", "Algebra", "FRACT", "GRADES.TXT", 2, "03-15-1992 14:06:00", 3, 2, "66.66666"},
  };
  // A field with a comma or quote is put in quotes, and quotes inside are doubled. A leading =
  // gets an apostrophe before it, so a spreadsheet shows the text instead of computing it.
  EXPECT_EQ(GradesCsv(rows),
            "student,course,lesson,file,record,taken,asked,right,percent\r\n"
            "\"Anna, \"\"the\"\" First\",Algebra,FRACT,GRADES.TXT,1,03-15-1992 14:05:09,4,3,75\r\n"
            "\"'=HYPERLINK(\"\"x\"\")\",Algebra,FRACT,GRADES.TXT,2,03-15-1992 14:06:00,3,2,66.66666\r\n");
}

}  // namespace
}  // namespace classroom
