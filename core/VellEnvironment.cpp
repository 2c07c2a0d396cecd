/*
 * Answers environment and clock lookups from a replacement when one is set and from the C library
 * otherwise, testing for the replacement afresh on each call.
 */
#include "core/VellEnvironment.h"

#include <cstdlib>

namespace {
// Constant-initialised, so usable from any static initialiser.
const char *(*envHook)(const char *) = nullptr;
time_t fixedTime = -1;
}  // namespace

const char *vellGetEnv(const char *name) {
  if (envHook) return envHook(name);
  return std::getenv(name);
}

time_t vellNow() {
  if (fixedTime != static_cast<time_t>(-1)) return fixedTime;
  return std::time(nullptr);
}

void vellSetEnvHook(const char *(*hook)(const char *)) { envHook = hook; }
void vellSetFixedTime(time_t when) { fixedTime = when; }
