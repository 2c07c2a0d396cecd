#include "printing/ConverterStartup.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

namespace {

// What fatalError("Internal.\n") prints once the library has started and no
// file is being read: the library prefix, the error label, the text and the
// reporter's newline.
const char kInternalErrorLine[] = "VELL: error: Internal.\n\n";

void onInternalError(int) {
  ssize_t ignored = write(STDERR_FILENO, kInternalErrorLine, sizeof kInternalErrorLine - 1);
  (void)ignored;
  _exit(1);
}

}  // namespace

void installInternalErrorHandler() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = onInternalError;
  sigemptyset(&action.sa_mask);
  // A second fault inside the handler must not loop back into it.
  action.sa_flags = SA_RESETHAND;
  for (int signal : {SIGILL, SIGBUS, SIGSEGV}) sigaction(signal, &action, nullptr);
}
