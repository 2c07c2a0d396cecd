// The editor's full repaint timed with its own objects: an XawWindow with a
// 1600 x 1200 canvas on a private Xvfb, showing synthetic diagrams made as
// the converters' benchmark makes them (5,000 boxes and 10,000 relations on
// 200 pages in 20 columns; 20,000 boxes on 800 pages, twice as many each
// way), at "fit all" and at scale 1.  One
// iteration is what the event loop does after a redraw request:
// View::redrawAll, View::repaint, View::showStatus and an XSync, so that the
// time includes the server's work on the requests.
//
// Run by hand: build/bench/repaint_bench --benchmark_repetitions=5.  The
// benchmark starts its own X server and stops it at the end; DISPLAY is
// never used.
// The library's headers before the X headers: Xlib's macros would break them.
// clang-format off
#include <benchmark/benchmark.h>
#include "core/VellInterface.h"
#include "diagram/ListOfView.h"
#include "diagram/View.h"
#include "diagram/Workspace.h"
#include "editor/Canvas.h"
#include "editor/XawGUI.h"
#include "editor/XawWindow.h"
#include "tests/support/LargeDiagram.h"
// clang-format on

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr int kCanvasWidth = 1600;
constexpr int kCanvasHeight = 1200;

[[noreturn]] void fail(const std::string &what) {
  std::fprintf(stderr, "repaint_bench: %s\n", what.c_str());
  std::exit(1);
}

// A private Xvfb: its display number comes through -displayfd once it is
// ready, and the first connection is the proof that it accepts clients.
class PrivateServer {
 public:
  std::string start() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) fail("pipe failed");
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) fail("fork failed");
    if (pid_ == 0) {
      if (dup2(fds[1], 3) < 0) _exit(127);
      int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
      }
      setpgid(0, 0);
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "2048x1536x24", "-nolisten", "tcp",
             "-noreset", static_cast<char *>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string digits;
    for (;;) {
      char c;
      ssize_t n = read(fds[0], &c, 1);
      if (n == 1) {
        if (c == '\n') break;
        digits += c;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;
    }
    close(fds[0]);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
      fail("Xvfb did not report a display number (is Xvfb installed?)");
    return ":" + digits;
  }
  // The server's processor time so far, in seconds.
  double cpuSeconds() const {
    std::FILE *stat = std::fopen(("/proc/" + std::to_string(pid_) + "/stat").c_str(), "r");
    if (!stat) return 0;
    char text[1024] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    text[n] = 0;
    // Fields 14 and 15, user and system time, follow the parenthesised name.
    const char *at = std::strrchr(text, ')');
    unsigned long user = 0, system = 0;
    if (!at || std::sscanf(at + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user,
                           &system) != 2)
      return 0;
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
  }
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

struct Editor {
  PrivateServer server;
  XawGUI *gui = nullptr;
  XtAppContext context = nullptr;
  Display *display = nullptr;
  ListOfView *views = nullptr;
};

Editor &editor() {
  static Editor app;
  return app;
}

void openEditor(const std::string &displayName) {
  Editor &app = editor();
  app.gui = new XawGUI();
  XtToolkitInitialize();
  app.context = XtCreateApplicationContext();
  XtAppSetFallbackResources(app.context, lumenarFallbackResources());
  int count = 0;
  const XrmOptionDescRec *options = lumenarOptions(&count);
  std::string displayArg = displayName;
  char name[] = "lumenar";
  char displayOption[] = "-display";
  char *argv[] = {name, displayOption, displayArg.data(), nullptr};
  int argc = 3;
  app.display =
      XtOpenDisplay(app.context, nullptr, nullptr, "Lumenar",
                    const_cast<XrmOptionDescRec *>(options), Cardinal(count), &argc, argv);
  if (!app.display) fail("cannot connect to the X server " + displayName);
  // Every window's canvas at the benchmark's size, replacing the fallback.
  XrmDatabase database = XtDatabase(app.display);
  const std::string size = "Lumenar.TopLevelShell.main.scrolled.canvas.";
  XrmPutLineResource(&database, (size + "width: " + std::to_string(kCanvasWidth)).c_str());
  XrmPutLineResource(&database, (size + "height: " + std::to_string(kCanvasHeight)).c_str());
  Widget top = XtVaAppCreateShell(nullptr, "Lumenar", applicationShellWidgetClass, app.display,
                                  XtNmappedWhenManaged, False, XtNwidth, 1, XtNheight, 1, nullptr);
  app.gui->initialize(top, app.context);
  VELL.quiet(true);
  VELL.initialize();
  app.views = new ListOfView();
  setCurrentViewList(app.views);
}

// What the event loop does when idle: events, repaints, status lines.
void idle() {
  Editor &app = editor();
  app.gui->processPendingEvents();
  do {
    app.gui->repaintAll();
  } while (app.gui->processPendingEvents() > 0);
  app.gui->showAllStatus();
}

struct Diagram {
  XawWindow *window = nullptr;
  velltest::LargeDiagramCounts counts;
  long graphics = 0;
};

// One window per diagram, made on first use: the design is built in memory
// through the schema classes and opened as the editor opens a file.
const Diagram &diagram(int pages, int columns) {
  static std::map<std::pair<int, int>, Diagram> diagrams;
  auto found = diagrams.find({pages, columns});
  if (found != diagrams.end()) return found->second;
  Diagram &made = diagrams[{pages, columns}];
  const std::string name = "repaint" + std::to_string(pages) + "x" + std::to_string(columns);
  VellDesign *design = VELL.newDesign(name.c_str(), "expressg");
  if (!design) fail("cannot make the design " + name);
  velltest::DiagramBuilder builder(design);
  velltest::LargeDiagramShape shape;
  shape.pages = pages;
  shape.columns = columns;
  made.counts = velltest::buildLargeDiagram(builder, shape);
  made.graphics = long(builder.workspace()->objects()->count());
  made.window = new XawWindow(editor().gui);
  if (!editor().views->open(name.c_str(), made.window)) fail("cannot open " + name);
  idle();
  if (CanvasWidth(made.window->canvas()) != kCanvasWidth ||
      CanvasHeight(made.window->canvas()) != kCanvasHeight) {
    fail("the canvas is " + std::to_string(CanvasWidth(made.window->canvas())) + " x " +
         std::to_string(CanvasHeight(made.window->canvas())));
  }
  return made;
}

// state.range(0): pages; range(1): page columns; range(2): 0 fit all, else
// the scale in hundredths.
void BM_FullRepaint(benchmark::State &state) {
  const Diagram &d = diagram(int(state.range(0)), int(state.range(1)));
  View *view = d.window->view();
  if (state.range(2) == 0) {
    view->fitAll();
  } else {
    view->setScale(double(state.range(2)) / 100.0);
    view->scrollTo(0, 0);
  }
  idle();
  Display *display = editor().display;
  const unsigned long firstRequest = XNextRequest(display);
  const double serverStart = editor().server.cpuSeconds();
  for (auto _ : state) {
    view->redrawAll();
    view->repaint();
    view->showStatus();
    XSync(display, False);
  }
  const double requests = double(XNextRequest(display) - firstRequest);
  const double serverSeconds = editor().server.cpuSeconds() - serverStart;
  // The exposures the repaints caused are not part of the next case.
  idle();
  state.counters["requests"] = requests / double(state.iterations());
  // What the server spent on one repaint, in milliseconds.
  state.counters["server_ms"] = 1e3 * serverSeconds / double(state.iterations());
  state.counters["boxes"] = d.counts.boxes;
  state.counters["relations"] = d.counts.relations;
  state.counters["graphics"] = double(d.graphics);
  state.counters["scale"] = view->scale();
}

BENCHMARK(BM_FullRepaint)
    ->ArgNames({"pages", "columns", "scale_pct"})
    ->Args({200, 20, 0})
    ->Args({800, 40, 0})
    ->Args({200, 20, 100})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  char pattern[] = "/tmp/vell-repaint-bench-XXXXXX";
  const char *dir = mkdtemp(pattern);
  if (!dir || chdir(dir) != 0) return 1;
  setenv("VELL_DB", dir, 1);
  setenv("VELL_SYSTEM_DB", dir, 1);
  setenv("VELL", VELL_BENCH_ROOT_DIR, 1);
  setenv("VELL_AFM", VELL_BENCH_AFM_DIR, 1);
  setenv("HOME", dir, 1);
  openEditor(editor().server.start());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  editor().server.stop();
  std::string remove = std::string("rm -rf '") + dir + "'";
  return std::system(remove.c_str()) == 0 ? 0 : 1;
}
