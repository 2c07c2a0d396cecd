// Feeds arbitrary bytes to the working text format's reader as a design file
// of the "expressg" schema, and takes whatever design it reads the way the
// converters and reftrim do: builds the document of its first Workspace,
// draws every page through a view on a window that draws nothing, fits every
// page-reference box to its label, saves the design and deletes it all.  A well-formed file
// with a nonsensical diagram in it must not crash, hang, read out of bounds
// or grow without bound.
//
// The library ends the process on purpose when it meets a diagram graph it
// cannot go on with (its fatal-error path) and when a library error reaches
// the exit level.  Both go through the error reporter's exit, which this
// harness replaces by an exception back to the entry point: such an input
// is a controlled end, not a finding.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/VellDesign.h"
#include "core/VellEnvironment.h"
#include "core/VellErrorReporter.h"
#include "core/VellInterface.h"
#include "diagram/DiagramHelpers.h"
#include "diagram/FontSrv.h"
#include "diagram/GuiInterface.h"
#include "diagram/ListOfView.h"
#include "diagram/View.h"
#include "diagram/Workspace.h"
#include "exchange/IOVell.h"
#include "tests/diagram/RecordingBackends.h"
// reftrim's arithmetic is built into the program only, not into a library.
#include "reftrim/ReftrimCore.cpp"

namespace {

struct ControlledEnd {
  int status;
};

class EndingReporter : public VellErrorReporter {
 public:
  void writeMessage(const std::string &, const VellErrorEntry *, va_list) override {}
  void writeLog(const std::string &, const VellErrorEntry *, va_list) override {}
  void exit(int status) override { throw ControlledEnd{status}; }
};

class SilentGui : public velltest::PlainGui {
 public:
  void message(const char *) override {}
};

// Draws every page as a page writer's window does: the view scrolled to the
// page, the whole page redrawn.  The window is as large as one page on the
// device.  A grid of more pages than a converter would reasonably be asked
// for is drawn in part: the first and last pages show the same code paths.
class PageWindow : public velltest::SilentWindow {
 public:
  void show() override {
    View *shown = view();
    if (!shown || !shown->document()) return;
    Workspace *document = shown->document();
    int pages = document->pageCount();
    for (int page = 0; page < pages; ++page) {
      if (page == 8 && pages > 16) page = pages - 8;
      current_ = page;
      int column = 0;
      int row = 0;
      document->pageGridPosition(page, column, row);
      shown->scrollTo(column * document->pageWidth(), row * document->pageHeight());
      shown->setHidePrimitives(page % 2 == 1);
      shown->redrawAll();
      shown->repaint();
    }
  }
  double width() override { return pageRect(2); }
  double height() override { return pageRect(3); }

 private:
  double pageRect(int which) {
    double r[4] = {0, 0, 0, 0};
    if (View *shown = view()) shown->pageRectOnDevice(current_, r[0], r[1], r[2], r[3]);
    return r[which];
  }
  int current_ = 0;
};

std::string home;
const char *environment(const char *name) {
  static std::string db, systemDb, root;
  if (std::strcmp(name, "VELL_DB") == 0) return (db = home + "/db").c_str();
  if (std::strcmp(name, "VELL_SYSTEM_DB") == 0) return (systemDb = home + "/system_db").c_str();
  if (std::strcmp(name, "VELL") == 0) return (root = home + "/vell").c_str();
  if (std::strcmp(name, "HOME") == 0) return home.c_str();
  return nullptr;
}

ListOfView *views = nullptr;

void setUp() {
  char pattern[] = "/tmp/diagram_fuzz.XXXXXX";
  const char *made = mkdtemp(pattern);
  if (!made) std::abort();
  home = made;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
  });
  for (const char *sub : {"/db", "/system_db", "/vell"}) {
    std::string dir = home + sub;
    mkdir(dir.c_str(), 0700);
  }
  vellSetEnvHook(environment);
  static EndingReporter reporter;
  VELL.setErrorReporter(&reporter);
  new SilentGui;  // the current GUI from here on
  VELL.quiet(true);
  VELL.initialize();
  views = new ListOfView;
  setCurrentViewList(views);
}

// reftrim's pass over a built document.
void trimPageReferences(Workspace *root) {
  ListOfGraphic *objects = root->objects();
  FontSrv *font = root->fontServer();
  for (uint32_t i = 0; objects && i < objects->count(); ++i) {
    Graphic *graphic = objects->get(int(i));
    if (!graphic || !graphic->isKindOf(&PageRefBox::classHandle)) continue;
    auto *box = static_cast<PageRefBox *>(graphic);
    std::string label = box->label();
    double labelWidth = font ? font->textWidth(label.c_str(), 10.0) : 0.0;
    int side = -1;
    double distance = 0.0;
    ListOfEdgePoint *points = box->edgePoints();
    EdgePoint *point = points && points->count() > 0 ? points->get(0) : nullptr;
    if (point) {
      side = point->which_side();
      distance = point->distance();
    }
    RefTrimResult trimmed =
        trimPageRef(labelWidth, box->xloc(), box->width(), box->height(), side, distance);
    if (!trimmed.narrowed) continue;
    box->width(trimmed.width);
    if (trimmed.xloc != box->xloc()) box->xloc(trimmed.xloc);
  }
}

Workspace *firstWorkspace(VellDesign *design) {
  VellDomain *domain = design->findDomain("Workspace");
  std::unique_ptr<ListOfVellObject> roots(domain ? design->findObjects(domain, nullptr, 0, false)
                                                 : nullptr);
  return roots && roots->size() > 0 ? dynamic_cast<Workspace *>(roots->get(0)) : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = (setUp(), true);
  (void)ready;
  std::string bytes(reinterpret_cast<const char *>(data), size);
  FILE *in = fmemopen(bytes.empty() ? nullptr : &bytes[0], bytes.size(), "r");
  if (!in) return 0;
  int c;
  while ((c = std::getc(in)) != EOF && c != '\n') {
  }
  VellDesign *design = nullptr;
  try {
    design = IOVell::instance()->read(in, nullptr, "fuzz");
  } catch (const ControlledEnd &) {
    design = nullptr;
  }
  std::fclose(in);
  if (!design) {
    if (VELL.inTraversal()) VELL.endTraversal();
    return 0;
  }
  bool ended = false;
  auto *window = new PageWindow;
  try {
    Workspace *root = firstWorkspace(design);
    if (root) {
      // The view draws every page before its constructor returns.
      root->buildDiagram(window);
      trimPageReferences(root);
      // reftrim writes the design back; here always under one name in the
      // scratch directory, whatever name the input gave its design.
      root->save("diagram_fuzz_out");
    }
  } catch (const ControlledEnd &) {
    ended = true;
  }
  if (VELL.inTraversal()) VELL.endTraversal();
  // A window that no view took over is still ours.
  if (!window->view()) delete window;
  // Closing the last view deletes the design too.  After a controlled end
  // the graph may be half changed: the design is left as it is.
  bool viewed = false;
  while (View *view = views->last()) {
    viewed = true;
    if (ended) {
      views->remove(view);
      continue;
    }
    view->close();
  }
  if (!viewed && !ended) delete design;
  return 0;
}
