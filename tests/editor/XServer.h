// A private X server for the tests of a test program.  The first call of
// velltest::xServerDisplay() starts an Xvfb on a free display number, waits
// until it accepts connections and sets DISPLAY for the process; the server
// runs until the process that started it ends.  Subprocesses (death tests,
// programs the test runs) inherit DISPLAY and use the same server.
//
// Use the fixture velltest::XServerTest, or call xServerDisplay() in your
// own SetUp: a server that cannot be started fails the test, it never skips.
// The header needs no X library, so whole-program tests can use it too.
//
// velltest::FakeInput sends real input through the server's XTEST extension
// (loaded at run time, so that no test program has to link it).
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace velltest {

namespace xserver_detail {

// Whether a client can connect to the server's local socket.
inline bool acceptsConnections(int number) {
  std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) {
    close(fd);
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  bool ok = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
  close(fd);
  return ok;
}

// The server of this process; stopped by the process that started it only,
// so that forked death-test children leave it running for their parent.
class Server {
 public:
  ~Server() { stop(); }

  // The display name (":N"), or empty with the reason in error.
  const std::string &start(std::string &error) {
    if (!display_.empty()) return display_;
    // A test process started by another test process that runs a server
    // (threadsafe death tests re-run the program) shares that server.
    const char *inherited = std::getenv("VELL_TEST_XVFB_DISPLAY");
    if (inherited && *inherited) {
      display_ = inherited;
      setenv("DISPLAY", display_.c_str(), 1);
      return display_;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      error = std::string("pipe: ") + std::strerror(errno);
      return display_;
    }
    const pid_t parent = getpid();
    pid_t child = fork();
    if (child < 0) {
      error = std::string("fork: ") + std::strerror(errno);
      close(fds[0]);
      close(fds[1]);
      return display_;
    }
    if (child == 0) {
      // The display number is written to fd 3 once the server is ready.
      if (dup2(fds[1], 3) < 0) _exit(127);
      int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
      }
      setpgid(0, 0);
      // A test process that crashes or is killed takes its server along.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset", static_cast<char *>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    pid_ = child;
    owner_ = getpid();
    std::string digits;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      char c;
      ssize_t n = read(fds[0], &c, 1);
      if (n == 1) {
        if (c == '\n') break;
        digits += c;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;  // end of file: the server exited before it was ready
    }
    close(fds[0]);
    int number = -1;
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos)
      number = std::atoi(digits.c_str());
    if (number < 0) {
      error = "Xvfb did not report a display number (is Xvfb installed?)";
      stop();
      return display_;
    }
    while (!acceptsConnections(number)) {
      if (std::chrono::steady_clock::now() > deadline) {
        error = "Xvfb on :" + digits + " does not accept connections";
        stop();
        return display_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    display_ = ":" + digits;
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("VELL_TEST_XVFB_DISPLAY", display_.c_str(), 1);
    return display_;
  }

 private:
  void stop() {
    if (pid_ <= 0 || getpid() != owner_) return;
    kill(pid_, SIGTERM);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

  std::string display_;
  pid_t pid_ = -1;
  pid_t owner_ = 0;
};

inline Server &server() {
  static Server instance;
  return instance;
}

}  // namespace xserver_detail

// The display name of the test program's X server, starting it on first
// use; empty (with a test failure recorded) when it cannot be started.
inline std::string xServerDisplay() {
  std::string error;
  std::string display = xserver_detail::server().start(error);
  if (display.empty()) ADD_FAILURE() << "cannot start the X server: " << error;
  return display;
}

// Fixture for tests that need an X server; the test stops in SetUp when
// there is none.
class XServerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(xServerDisplay().empty()); }
};

// Real pointer and key input through XTEST, as a user's device would give
// it.  Pass the test's Display*; each call flushes.  ok() is false (and every
// call does nothing) when the extension's library cannot be loaded.
class FakeInput {
 public:
  FakeInput() {
    // Never unloaded: the extension leaves hooks in every display it used.
    library_ = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library_) return;
    motion_ = reinterpret_cast<MotionFn>(dlsym(library_, "XTestFakeMotionEvent"));
    button_ = reinterpret_cast<ButtonFn>(dlsym(library_, "XTestFakeButtonEvent"));
    key_ = reinterpret_cast<KeyFn>(dlsym(library_, "XTestFakeKeyEvent"));
    flush_ = reinterpret_cast<FlushFn>(dlsym(library_, "XFlush"));
  }
  FakeInput(const FakeInput &) = delete;
  FakeInput &operator=(const FakeInput &) = delete;

  bool ok() const { return motion_ && button_ && key_ && flush_; }
  // Moves the pointer to the position on screen 0's root window.
  template <typename DisplayT>
  void moveTo(DisplayT *display, int x, int y) {
    if (!ok()) return;
    motion_(display, 0, x, y, 0);
    flush_(display);
  }
  template <typename DisplayT>
  void button(DisplayT *display, unsigned button, bool press) {
    if (!ok()) return;
    button_(display, button, press ? 1 : 0, 0);
    flush_(display);
  }
  template <typename DisplayT>
  void click(DisplayT *display, unsigned number) {
    button(display, number, true);
    button(display, number, false);
  }
  // keycode: from XKeysymToKeycode.
  template <typename DisplayT>
  void key(DisplayT *display, unsigned keycode, bool press) {
    if (!ok()) return;
    key_(display, keycode, press ? 1 : 0, 0);
    flush_(display);
  }

 private:
  // The library's functions take a Display *, an opaque pointer here.
  using MotionFn = int (*)(void *, int, int, int, unsigned long);
  using ButtonFn = int (*)(void *, unsigned, int, unsigned long);
  using KeyFn = int (*)(void *, unsigned, int, unsigned long);
  using FlushFn = int (*)(void *);

  void *library_ = nullptr;
  MotionFn motion_ = nullptr;
  ButtonFn button_ = nullptr;
  KeyFn key_ = nullptr;
  FlushFn flush_ = nullptr;
};

}  // namespace velltest
