/*
 * Keeps one process-wide factory pointer, null until set and replaced by each later call.
 */
#include "printing/PageSource.h"

namespace {

PageSourceFactory installedFactory = nullptr;

}  // namespace

void setPageSourceFactory(PageSourceFactory factory) { installedFactory = factory; }

PageSourceFactory pageSourceFactory() { return installedFactory; }
