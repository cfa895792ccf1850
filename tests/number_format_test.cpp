// Whole-number fields of the report.
#include "console/number_format.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

namespace {

std::string whole(double value, int width) {
  char out[console::kMaxWholeChars];
  return std::string(out, console::format_whole(value, width, out));
}

TEST(FormatWhole, Fields) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int width;
    const char* text;
  } const cases[] = {
      {0, 5, "    0"},
      {41, 5, "   41"},
      {6334, 5, " 6334"},
      {32767, 5, "32767"},
      {99999, 5, "99999"},
      {100000, 5, "100000"},
      {123456789, 5, "123456789"},
      {-41, 5, "  -41"},
      {-9999, 5, "-9999"},
      {-10000, 5, "-10000"},
      // Halves go away from zero; everything else to the nearest.
      {0.5, 5, "    1"},
      {1.5, 5, "    2"},
      {2.5, 5, "    3"},
      {-2.5, 5, "   -3"},
      {99999.5, 5, "100000"},
      {0.49999999999999994, 5, "    0"},
      {2.4999, 5, "    2"},
      {-0.4, 5, "   -0"},
      {-0.0, 5, "   -0"},
      {FLT_MAX, 5, "340282346638528859811704183484516925440"},
      {-static_cast<double>(FLT_MAX) * 2, 5, "-680564693277057719623408366969033850880"},
      {kInf, 5, "  inf"},
      {-kInf, 5, " -inf"},
      {std::nan(""), 5, "  nan"},
      {-std::nan(""), 5, "  nan"},
      {7, 0, "7"},
      {7, -3, "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(whole(c.value, c.width), c.text);
  }
}

TEST(FormatWhole, LargestDoubleFitsTheBuffer) {
  std::string text = whole(DBL_MAX, 5);
  EXPECT_EQ(text.size(), 309u);
  EXPECT_EQ(text.substr(0, 6), "179769");
}

}  // namespace
