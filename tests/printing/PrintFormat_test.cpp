// The page writers' formatting: a command built in memory carries the same
// bytes that printf's "%f" and "%d" write under the "C" locale, which the
// documents' peers and golden files expect.
#include "printing/PrintFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string printed(const char *format, double value) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

std::string fixed(double value) { return OutputText().fixed(value).str(); }

TEST(OutputText, FixedNumbersAreThoseOfPercentF) {
  const double edges[] = {0.0,
                          -0.0,
                          0.5,
                          -0.5,
                          5e-7,  // just below the tie in binary: rounds down
                          -5e-7,
                          1.5e-6,
                          2.5e-6,
                          0.0000004999999,
                          123456.1234565,
                          0.1,
                          1.0 / 3.0,
                          612.0,
                          -792.0,
                          1e22,
                          1e23,
                          std::numeric_limits<double>::max(),
                          -std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::nan(""),
                          -std::nan("")};
  for (double value : edges) EXPECT_EQ(fixed(value), printed("%f", value)) << value;

  // Coordinates of a diagram: scaled sums of small integers and halves, and
  // any bit pattern at all.
  std::mt19937_64 random(20270104);
  for (int i = 0; i < 200000; ++i) {
    const double coordinate =
        double(int64_t(random() % 2000001) - 1000000) / double(int64_t(1) << (random() % 24));
    ASSERT_EQ(fixed(coordinate), printed("%f", coordinate)) << coordinate;
    const uint64_t bits = random();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    ASSERT_EQ(fixed(any), printed("%f", any)) << any;
  }
}

TEST(OutputText, IntegersTextsAndCharactersComeInOrder) {
  for (int value : {0, 7, -7, 1000000, INT_MAX, INT_MIN}) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    EXPECT_EQ(OutputText().integer(value).str(), buffer);
  }
  std::string label(300, 'x');
  OutputText command;
  command.text("PUPA").integer(-12).character(',').integer(34).text(";").text(label);
  EXPECT_EQ(command.str(), "PUPA-12,34;" + label);
  command.character(' ').fixed(-0.25);
  EXPECT_EQ(command.str(), "PUPA-12,34;" + label + " -0.250000");
}

TEST(OutputText, WritingEmptiesItForTheNextCommand) {
  std::FILE *stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  OutputText command;
  command.text("a ").fixed(1.5).writeTo(stream);
  EXPECT_EQ(command.str(), "");
  command.text(" b").writeTo(stream);
  command.writeTo(stream);  // nothing to write
  std::rewind(stream);
  char buffer[64] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer - 1, stream), std::strlen("a 1.500000 b"));
  EXPECT_STREQ(buffer, "a 1.500000 b");
  std::fclose(stream);
}

}  // namespace
