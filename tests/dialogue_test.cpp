// SPDX-License-Identifier: MIT
// The run prints a matrix that fits the memory limit and refuses one that does not.
#include "app/dialogue.hpp"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "matrix/matrix.hpp"
#include "report/report.hpp"
#include "tests/fake_machine.hpp"

namespace {

struct Outcome {
  std::optional<std::string> failure;
  std::string output;
  std::vector<std::uint64_t> readied;  // the report sizes the output was readied for
};

// One run, as the first of a process.
Outcome run(std::string_view input, std::uint64_t memory_limit) {
  matrix::process_random_source() = matrix::RandomSource();
  console::TextInput in(input);
  std::string text;
  console::TextOutput out(text);
  std::vector<std::uint64_t> readied;
  std::optional<app::Failure> failure =
      app::run_dialogue(in, out,
                        fake::machine_with([memory_limit] { return memory_limit; },
                                           [&readied](std::uint64_t report_bytes) {
                                             readied.push_back(report_bytes);
                                             return console::TextOutput::kMaxBlockBytes;
                                           }));
  out.flush();
  if (!failure) return {std::nullopt, text, readied};
  return {failure->message, text, readied};
}

constexpr std::string_view kPrompts = "\r\nRow ?:\r\nCol ?:";

// 100 x 200 takes more than the 64 KiB that is built without asking, so the limit is asked for.
constexpr int kRows = 100;
constexpr int kCols = 200;

std::uint64_t storage_bytes() {
  return matrix::Matrix::storage_bytes(kRows, kCols, machine::process_machine());
}

TEST(Dialogue, PrintsAMatrixThatFitsTheLimitExactly) {
  ASSERT_GT(storage_bytes(), app::kMemoryCheckThreshold);
  Outcome result = run("100 200\n", storage_bytes());
  EXPECT_EQ(result.failure, std::nullopt);
  const std::string start =
      "\r\nRow ?:\r\nCol ?:\r\n Matrix \r\nRow:0>   41 18467  6334 26500 19169 15724 ";
  EXPECT_EQ(result.output.substr(0, start.size()), start);
  EXPECT_NE(result.output.find("\r\nRow:99>"), std::string::npos);
}

// The output is readied once, after the replies, for the report of the matrix they ask for.
TEST(Dialogue, ReadiesTheOutputForTheReport) {
  struct Case {
    const char* input;
    int rows, cols;
  } const cases[] = {{"100 200\n", 100, 200}, {"200 100\n", 200, 100}, {"0 0\n", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Outcome result = run(c.input, UINT64_MAX);
    EXPECT_EQ(result.failure, std::nullopt);
    EXPECT_EQ(result.readied, std::vector{report::filled_report_bytes(c.rows, c.cols)});
  }
}

// A refused matrix leaves the output as it was: nothing is readied for a report not written.
TEST(Dialogue, RefusesAMatrixOneByteOverTheLimit) {
  Outcome result = run("100 200\n", storage_bytes() - 1);
  EXPECT_EQ(result.failure, "not enough memory for a 100 x 200 matrix");
  EXPECT_EQ(result.output, kPrompts);
  EXPECT_TRUE(result.readied.empty());
}

// Memory that runs out while the limit is read refuses the matrix as a limit too low would.
TEST(Dialogue, RefusesAMatrixWhoseLimitCannotBeReadForWantOfMemory) {
  console::TextInput in("100 200\n");
  std::string text;
  console::TextOutput out(text);
  machine::Machine machine =
      fake::machine_with([]() -> std::uint64_t { throw std::bad_alloc(); },
                         [](std::uint64_t) { return console::TextOutput::kMaxBlockBytes; });
  std::optional<app::Failure> failure = app::run_dialogue(in, out, machine);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, "not enough memory for a 100 x 200 matrix");
  out.flush();
  EXPECT_EQ(text, kPrompts);
}

// Only building the matrix can refuse it: memory that runs out once it is built, while the
// report is readied or printed, leaves the dialogue as it came, for the program's entry to
// report, and no refusal of the matrix follows half a report.
TEST(Dialogue, RefusesAMatrixOnlyWhileBuildingIt) {
  console::TextInput in("2 3\n");
  std::string text;
  console::TextOutput out(text);
  machine::Machine machine = fake::machine_with(
      [] { return UINT64_MAX; }, [](std::uint64_t) -> std::size_t { throw std::bad_alloc(); });
  EXPECT_THROW(app::run_dialogue(in, out, machine), std::bad_alloc);
}

// Asking reads files; a matrix of no more than 64 KiB does without.
TEST(Dialogue, AsksForTheLimitOnlyForALargerMatrix) {
  struct Case {
    const char* input;
    int asked;
  } const cases[] = {{"2 3\n", 0}, {"0 0\n", 0}, {"100 200\n", 1}, {"3000000 3000000\n", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    int asked = 0;
    console::TextInput in{std::string_view(c.input)};
    std::string text;
    console::TextOutput out(text);
    app::run_dialogue(in, out,
                      fake::machine_with(
                          [&asked] {
                            ++asked;
                            return std::uint64_t{0};
                          },
                          [](std::uint64_t) { return console::TextOutput::kMaxBlockBytes; }));
    EXPECT_EQ(asked, c.asked);
  }
}

}  // namespace
