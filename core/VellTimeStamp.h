// Local time stamps in ISO 8601 form, as written into logs and design files.
#pragma once

#include <ctime>
#include <string>

// The local time of `when` as "YYYY-MM-DDThh:mm:ss+hh:mm", the offset being
// the zone's own offset from universal time at that moment (so half-hour
// zones print their minutes).  Empty when the time cannot be converted.
std::string isoTimeStamp(time_t when);

// The same for the current time (vellNow()); empty when the clock cannot be
// read.
std::string isoTimeStamp();
