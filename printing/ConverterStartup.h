// Start-up pieces that both converters share.
#pragma once

// Installs one handler for SIGILL, SIGBUS and SIGSEGV that writes the fatal
// error line for "Internal.\n" to standard error and ends the process with
// status 1.  The handler uses only write(2) and _exit(2): after such a signal
// the library's own state cannot be trusted.
void installInternalErrorHandler();
