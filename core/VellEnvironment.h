// The library reads the clock and the process environment through these two
// seams only, so that tests can pin them.
#pragma once

#include <ctime>

// The value of environment variable `name`, or null when it is not set.
// The pointer is valid until the variable is changed.
const char *vellGetEnv(const char *name);

// The current time; (time_t)-1 when the clock cannot be read.
time_t vellNow();

// Tests only: a non-null function replaces the environment lookup, a
// non-negative time replaces the clock.  Pass null / -1 to restore.
void vellSetEnvHook(const char *(*hook)(const char *name));
void vellSetFixedTime(time_t when);
