#include "core/VellTimeStamp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/VellEnvironment.h"

namespace {

// Switches the process time zone for one scope.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char *zone) {
    const char *old = std::getenv("TZ");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (hadOld_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool hadOld_ = false;
  std::string old_;
};

// What GNU date prints for the moment in the zone, in the same form.
std::string gnuDate(const char *zone, time_t when) {
  std::string command =
      "TZ=" + std::string(zone) + " date -d @" + std::to_string(when) + " +%Y-%m-%dT%H:%M:%S%:z";
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  std::string out;
  char buffer[128];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(VellTimeStamp, MatchesGnuDateAcrossZones) {
  const char *zones[] = {"UTC", "America/New_York", "Asia/Kolkata", "Europe/Berlin",
                         "America/St_Johns"};
  const time_t moments[] = {
      0,            // epoch: New York is still on the previous day and year
      946684799,    // 1999-12-31T23:59:59Z: Kolkata and Berlin already in 2000
      962409600,    // 2000-07-01: summer time in New York and Berlin
      1710054000,   // 2024-03-10T07:00Z: New York just after the spring change
      1730613600,   // 2024-11-03T06:00Z: New York just after the autumn change
      -852076800,   // 1943: Kolkata's war time, +06:30
      -2208988800,  // 1900: offsets with seconds, which are dropped
  };
  for (const char *zone : zones) {
    ZoneGuard guard(zone);
    for (time_t when : moments) {
      EXPECT_EQ(isoTimeStamp(when), gnuDate(zone, when)) << zone << " at " << when;
    }
  }
}

// Fixed expectations, so the test holds even where `date` differs.
TEST(VellTimeStamp, KnownStamps) {
  struct Case {
    const char *zone;
    time_t when;
    const char *stamp;
  } cases[] = {
      {"UTC", 0, "1970-01-01T00:00:00+00:00"},
      {"America/New_York", 0, "1969-12-31T19:00:00-05:00"},
      {"America/New_York", 962409600, "2000-06-30T20:00:00-04:00"},
      {"Asia/Kolkata", 946684799, "2000-01-01T05:29:59+05:30"},
      {"Europe/Berlin", 946684799, "2000-01-01T00:59:59+01:00"},
  };
  for (const Case &c : cases) {
    ZoneGuard guard(c.zone);
    EXPECT_EQ(isoTimeStamp(c.when), c.stamp) << c.zone;
  }
}

TEST(VellTimeStamp, CurrentTimeComesFromTheClockSeam) {
  vellSetFixedTime(1234567890);
  EXPECT_EQ(isoTimeStamp(), "2009-02-13T23:31:30+00:00");
  vellSetFixedTime(-1);
}

}  // namespace
