// SPDX-License-Identifier: MIT
// The report's number fields, and the table that makes the common ones fast.
#include "format/number_format.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "format/lookup_table.hpp"
#include "format/write_cells.hpp"
#include "tests/kernel_variants.hpp"

namespace {

std::string field(double value) {
  char out[format::kMaxFieldChars];
  return std::string(out, format::format_field(value, out));
}

std::string general_field(double value) {
  char out[format::kMaxFieldChars];
  return std::string(out, format::detail::format_any_field(value, out));
}

std::string cell(float value) {
  char out[format::kMaxCellChars];
  return std::string(out, format::format_cell(value, out));
}

TEST(FormatField, Fields) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    const char* text;
  } const cases[] = {
      {0, "    0"},
      {41, "   41"},
      {6334, " 6334"},
      {32767, "32767"},
      {32768, "32768"},
      {99999, "99999"},
      {100000, "100000"},
      {123456789, "123456789"},
      {-41, "  -41"},
      {-9999, "-9999"},
      {-10000, "-10000"},
      // Halves go away from zero; everything else to the nearest.
      {0.5, "    1"},
      {1.5, "    2"},
      {2.5, "    3"},
      {-2.5, "   -3"},
      {32766.5, "32767"},
      {99999.5, "100000"},
      {0.49999999999999994, "    0"},
      {2.4999, "    2"},
      {-0.4, "   -0"},
      {-0.0, "   -0"},
      {FLT_MAX, "340282346638528859811704183484516925440"},
      {-static_cast<double>(FLT_MAX) * 2, "-680564693277057719623408366969033850880"},
      {kInf, "  inf"},
      {-kInf, " -inf"},
      {std::nan(""), "  nan"},
      {-std::nan(""), "  nan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(field(c.value), c.text);
  }
}

TEST(FormatField, LargestDoubleFitsTheBuffer) {
  std::string text = field(DBL_MAX);
  EXPECT_EQ(text.size(), 309u);
  EXPECT_EQ(text.substr(0, 6), "179769");
}

TEST(FormatCell, IsTheFieldAndASpace) {
  EXPECT_EQ(cell(41), "   41 ");
  EXPECT_EQ(cell(18467), "18467 ");
  EXPECT_EQ(cell(123456), "123456 ");
  EXPECT_EQ(cell(-0.0f), "   -0 ");
  // The widest cells fill their room exactly.
  EXPECT_EQ(cell(-FLT_MAX), "-340282346638528859811704183484516925440 ");
  EXPECT_EQ(cell(-FLT_MAX).size(), format::kMaxCellChars);
}

// The table path must give exactly the bytes of the general one, wherever it may be taken.
TEST(FormatField, TableAgreesWithTheGeneralPath) {
  std::vector<double> values;
  for (int whole = 0; whole <= 32768; ++whole) {
    values.push_back(whole);
    values.push_back(-whole);
    values.push_back(whole + 0.5);
    values.push_back(whole - 0.5);
    values.push_back(std::nextafter(static_cast<double>(whole), 0.0));
    values.push_back(std::nextafter(static_cast<double>(whole), 1e9));
  }
  // Floats spread over their whole range by bit pattern, as set() may store any of them.
  for (std::uint32_t bits = 0; bits < 0xFFFF0000u; bits += 0x00010001u) {
    values.push_back(std::bit_cast<float>(bits));
  }
  for (double value : values) {
    ASSERT_EQ(field(value), general_field(value)) << value;
    auto narrow = static_cast<float>(value);
    ASSERT_EQ(cell(narrow), general_field(narrow) + " ") << narrow;
  }
}

std::string cells_one_by_one(const std::vector<float>& cells) {
  std::string text;
  for (float value : cells) text += general_field(value) + " ";
  return text;
}

std::string cells_together(const std::vector<float>& cells) {
  std::vector<char> out(cells.size() * format::kMaxCellChars);
  char* end = format::format_cells(cells.data(), cells.size(), cells.size(), out.data());
  return std::string(out.data(), end);
}

// A row's cells, written together, are the cells written one by one the general way, for
// every value that the fill can draw.
TEST(FormatCells, EveryValueInTheLookupTableAgreesWithTheGeneralPath) {
  std::vector<float> all;
  for (int whole = 0; whole <= 32767; ++whole) all.push_back(static_cast<float>(whole));
  for (std::size_t run = 0; run < all.size(); run += 64) {
    std::vector<float> cells(all.begin() + static_cast<std::ptrdiff_t>(run),
                             all.begin() + static_cast<std::ptrdiff_t>(run + 64));
    ASSERT_EQ(cells_together(cells), cells_one_by_one(cells)) << "from " << run;
  }
}

// One value of each kind that the lookup table does not hold, at every place of rows of values
// it holds, in the lanes checked together and in the tail checked alone; and rows of nothing
// else.
TEST(FormatCells, ValuesOutsideTheLookupTableAgreeWithTheGeneralPath) {
  const float outside[] = {
      -1.0f, 0.5f, 32767.5f, 32768.0f, -0.0f, 1e30f, std::numeric_limits<float>::quiet_NaN()};
  for (std::size_t count : {0u, 1u, 3u, 4u, 5u, 9u, 64u}) {
    std::vector<float> row(count);
    for (std::size_t i = 0; i < count; ++i) row[i] = static_cast<float>((i * 7919) % 32768);
    std::vector<std::vector<float>> rows = {row};
    for (float odd : outside) {
      rows.emplace_back(count, odd);
      for (std::size_t at = 0; at < count; ++at) {
        rows.push_back(row);
        rows.back()[at] = odd;
      }
    }
    for (const std::vector<float>& cells : rows) {
      ASSERT_EQ(cells_together(cells), cells_one_by_one(cells)) << count << " cells";
    }
  }
}

// Each variant this build has of writing a run of cells, run where the processor has it.
class WriteCellsVariant
    : public testing::TestWithParam<cpu::Variant<format::detail::WriteCells::Kernel>> {
 protected:
  void SetUp() override {
    if (!GetParam().runs_here) {
      GTEST_SKIP() << "this processor lacks the instructions of the " << GetParam().name
                   << " kernel";
    }
  }

  // What the variant writes for `cells`, or nothing where it declines them, into room for no
  // more than the kernel may write (which the address sanitizer's build checks). The cells go
  // first in a longer row, the rest of which the variant may fetch but must neither check nor
  // write: values outside the table, further than a kernel fetches ahead.
  std::optional<std::string> formatted(const std::vector<float>& cells) const {
    std::vector<float> row = cells;
    row.resize(cells.size() + 2 * format::detail::kFetchAheadCells,
               std::numeric_limits<float>::quiet_NaN());
    std::vector<char> out(cells.size() * format::kCellBytes + format::detail::kEntryBytes -
                          format::kCellBytes);
    char* end = GetParam().kernel(row.data(), cells.size(), row.size(), out.data());
    if (end == nullptr) return std::nullopt;
    return std::string(out.data(), end);
  }
};

// The widest variant's step, in cells.
constexpr std::size_t kWidestStep = 32;
// Runs of every length up to this: every tail shorter than the widest variant's step, after
// none, one and two whole steps.
constexpr std::size_t kLongestShortRun = 3 * kWidestStep;

// Every value that the fill can draw, in runs of every length up to kLongestShortRun and in
// long runs, is written as the general way writes it.
TEST_P(WriteCellsVariant, WritesEveryValueInTheTableAsTheGeneralWayDoes) {
  std::vector<float> all;
  for (int whole = 0; whole <= 32767; ++whole) all.push_back(static_cast<float>(whole));
  for (std::size_t run = 0; run < all.size(); run += 1000) {
    std::vector<float> cells(
        all.begin() + static_cast<std::ptrdiff_t>(run),
        all.begin() + static_cast<std::ptrdiff_t>(std::min(run + 1000, all.size())));
    ASSERT_EQ(formatted(cells), cells_one_by_one(cells)) << "from " << run;
  }
  for (std::size_t count = 0; count <= kLongestShortRun; ++count) {
    std::vector<float> cells(count);
    for (std::size_t i = 0; i < count; ++i)
      cells[i] = static_cast<float>((count * 977 + i * 7919) % 32768);
    ASSERT_EQ(formatted(cells), cells_one_by_one(cells)) << count << " cells";
  }
}

// A value that the lookup table does not hold, at every place of rows of 1 to
// kLongestShortRun cells, in a step's lanes and in the tail, makes the variant decline the row;
// so does a row of nothing else.
TEST_P(WriteCellsVariant, DeclinesARowWithAValueOutsideTheTable) {
  const float outside[] = {-1.0f,
                           0.5f,
                           32767.5f,
                           32768.0f,
                           -0.0f,
                           1e30f,
                           1e-40f,
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
  for (float odd : outside) {
    SCOPED_TRACE(odd);
    for (std::size_t count = 1; count <= kLongestShortRun; ++count) {
      ASSERT_EQ(formatted(std::vector<float>(count, odd)), std::nullopt) << count << " cells";
      for (std::size_t at = 0; at < count; ++at) {
        std::vector<float> cells(count, 32767.0f);
        cells[at] = odd;
        ASSERT_EQ(formatted(cells), std::nullopt) << "at " << at << " of " << count;
      }
    }
  }
}

// The tests above run only the variants that the build lists: this shows a build that left out
// one of its target's, or misjudged which of them the processor runs.
TEST(WriteCellsVariant, TheBuildHasEveryVariantOfItsTarget) {
  kernel_variants::expect_variants_of_target(format::detail::WriteCellsVariants::all());
}

// The report's cells are written with the widest variant the processor runs: every variant
// writes the same bytes, so only this shows a build that lost its wider variants or never
// dispatched to them.
TEST(WriteCellsVariant, TheWidestThatRunsHereIsInUse) {
  kernel_variants::expect_widest_in_use(format::detail::WriteCellsVariants::all(),
                                        format::detail::WriteCellsVariants::in_use());
}

INSTANTIATE_TEST_SUITE_P(
    EachKernel, WriteCellsVariant, testing::ValuesIn(format::detail::WriteCellsVariants::all()),
    [](const testing::TestParamInfo<cpu::Variant<format::detail::WriteCells::Kernel>>& info) {
      return std::string(info.param.name);
    });

}  // namespace
