#include "core/VellTimeStamp.h"

#include <cstdio>

#include "core/VellEnvironment.h"

std::string isoTimeStamp(time_t when) {
  struct tm local;
  if (!localtime_r(&when, &local)) return std::string();
  // The zone's offset rather than a difference of hours, so that zones off by
  // half an hour (or historical odd offsets) are right; seconds are dropped.
  long offset = local.tm_gmtoff;
  char sign = offset < 0 ? '-' : '+';
  long minutes = (offset < 0 ? -offset : offset) / 60;
  char text[96];
  int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                        local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec, sign, minutes / 60, minutes % 60);
  if (n < 0) return std::string();
  return std::string(text, static_cast<size_t>(n) < sizeof text ? n : sizeof text - 1);
}

std::string isoTimeStamp() {
  time_t now = vellNow();
  if (now == static_cast<time_t>(-1)) return std::string();
  return isoTimeStamp(now);
}
