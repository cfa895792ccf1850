// SPDX-License-Identifier: MIT
// The report's layout: the heading, and each row's label, cells, extremes and line end.
#include "report/report.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>
#include <vector>

#include "format/number_format.hpp"

namespace {

std::string row_line(int index, const std::vector<float>& cells, report::Extremes extremes) {
  std::string text;
  {
    console::TextOutput out(text);
    report::write_row(out, index, cells, extremes);
  }
  return text;
}

TEST(Report, HeadingAndRowLines) {
  std::string heading;
  {
    console::TextOutput out(heading);
    report::write_heading(out);
  }
  EXPECT_EQ(heading, "\r\n Matrix \r\n");
  struct Case {
    int index;
    std::vector<float> cells;
    report::Extremes extremes;
    const char* line;
  } const cases[] = {
      {0,
       {41, 18467, 6334},
       {41, 18467},
       "Row:0>   41 18467  6334  Max: 18467 Min:    41 Min-Max = 18426 \r\n"},
      {10, {5705}, {5705, 5705}, "Row:10> 5705  Max:  5705 Min:  5705 Min-Max =     0 \r\n"},
      {INT_MAX, {}, {0, 0}, "Row:2147483647> Max:     0 Min:     0 Min-Max =     0 \r\n"},
      {3,
       {2.5f, -2.5f, 123456},
       {-2.5f, 123456},
       "Row:3>    3    -3 123456  Max: 123456 Min:    -3 Min-Max = 123459 \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(row_line(c.index, c.cells, c.extremes), c.line);
  }
}

// A row of the widest cells, longer than several blocks and starting part-way into one, as
// a matrix whose cells were set to the largest floats would have: each cell comes out whole
// and as format_cell writes it, with nothing written past the writer's buffer (which the
// address sanitizer's build would catch).
TEST(Report, WritesRowsOfTheWidestCells) {
  std::vector<float> row(20000, -FLT_MAX);
  std::string expected = "Row:7>";
  char cell[format::kMaxCellChars];
  for (float value : row) expected.append(cell, format::format_cell(value, cell));
  ASSERT_EQ(expected.size(), 6 + row.size() * format::kMaxCellChars);
  std::string line = row_line(7, row, {-FLT_MAX, -FLT_MAX});
  EXPECT_EQ(line.substr(0, expected.size()), expected);
}

// What a filled matrix's report takes, for the writer to weigh a pipe by: the heading, and each
// row's line, its index's digits among it, on either side of 10 and 100 rows.
TEST(Report, FilledReportBytes) {
  for (int rows : {1, 9, 10, 11, 99, 100, 101, 1234}) {
    SCOPED_TRACE(rows);
    std::string text;
    {
      console::TextOutput out(text);
      report::write_heading(out);
      const std::vector<float> cells = {41, 18467, 6334};
      for (int r = 0; r < rows; ++r) report::write_row(out, r, cells, {41, 18467});
    }
    EXPECT_EQ(report::filled_report_bytes(rows, 3), text.size());
  }
  EXPECT_EQ(report::filled_report_bytes(0, 99), 12u);
  EXPECT_EQ(report::filled_report_bytes(-5, -5), 12u);
  EXPECT_EQ(report::filled_report_bytes(INT_MAX, INT_MAX), UINT64_MAX);
}

}  // namespace
