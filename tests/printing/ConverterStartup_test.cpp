#include "printing/ConverterStartup.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace {

// Each fault signal ends the process with the internal-error line, and the
// handler is gone once it runs, so that a fault inside it ends the process
// instead of entering it again.
TEST(ConverterStartup, AFaultSignalEndsWithInternalOnce) {
  for (int signal : {SIGILL, SIGBUS, SIGSEGV}) {
    SCOPED_TRACE(signal);
    EXPECT_EXIT(
        {
          installInternalErrorHandler();
          raise(signal);
        },
        ::testing::ExitedWithCode(1), "^VELL: error: Internal.\n\n$");
    EXPECT_EXIT(
        {
          installInternalErrorHandler();
          struct sigaction action;
          sigaction(signal, nullptr, &action);
          _exit((action.sa_flags & SA_RESETHAND) && action.sa_handler != SIG_DFL ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
  }
}

}  // namespace
