// reftrim: fits every page-reference box of an EXPRESS-G diagram to its
// label and writes the design back.

#include <cstdio>
#include <string>

#include "core/VellCollections.h"
#include "core/VellDesign.h"
#include "core/VellInterface.h"
#include "core/VellType.h"
#include "diagram/ListOfView.h"
#include "diagram/Workspace.h"
#include "printing/printerGUI.h"
#include "reftrim/ReftrimCore.h"
#include "reftrim/ReftrimLists.h"

namespace {

// Measures fonts from AFM files like the converters; writes no pages.
class reftrimGUI : public printerGUI {
 public:
  const char *outputExtension() override { return ""; }
};

void notExpressG(const char *what) {
  std::printf("warning: did not find any %s.\n  Make sure the design is EXPRESS-G.\n", what);
  std::fflush(stdout);
}

// The side and fraction of the box's first edge point; side -1 when the box
// has none.
void firstEdgePoint(Box *box, int &side, double &distance) {
  side = -1;
  distance = 0.0;
  ListOfEdgePoint *points = box->edgePoints();
  EdgePoint *point = points && points->count() > 0 ? points->get(0) : nullptr;
  if (!point) return;
  side = point->which_side();
  distance = point->distance();
}

// The program's objects are made once and never freed.
GuiInterface *gui = nullptr;
ListOfView *views = nullptr;

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::printf("usage: %s express-g-design\n", argv[0]);
    return 1;
  }
  gui = new reftrimGUI;
  VELL.quiet(true);
  const char *name = argv[1];
  VellDesign *design = VELL.useDesign(name);
  if (!design) {
    std::printf("fail: did not find design '%s'\n", name);
    return 2;
  }
  views = new ListOfView;
  setCurrentViewList(views);

  // Collected by the Workspace domain itself, so that a run never needs the
  // list's own domain (a schema file of an earlier build may lack it).
  ListOfWorkspace workspaces;
  VellType *workspaceType = resolveTypePtr(&Workspace::classHandle);
  VellDomain *workspaceDomain = workspaceType ? workspaceType->findDomain() : nullptr;
  if (workspaceDomain) VELL.findObjects(workspaceDomain, &workspaces, design);
  Workspace *root = workspaces.first();
  if (!root) {
    notExpressG("Workspace");
    return 4;
  }
  root->buildDiagram(nullptr);

  ListOfPageRefBox boxes;
  ListOfGraphic *objects = root->objects();
  for (uint32_t i = 0; objects && i < objects->count(); ++i) {
    Graphic *graphic = objects->get(int(i));
    if (graphic && graphic->isKindOf(&PageRefBox::classHandle)) {
      boxes.add(static_cast<PageRefBox *>(graphic));
    }
  }
  if (boxes.count() == 0) {
    notExpressG("PageRef boxes");
    return 3;
  }

  FontSrv *font = root->fontServer();
  for (uint32_t i = 0; i < boxes.count(); ++i) {
    PageRefBox *box = boxes.get(int(i));
    std::string label = box->label();
    double labelWidth = font ? font->textWidth(label.c_str(), 10.0) : 0.0;
    int side;
    double distance;
    firstEdgePoint(box, side, distance);
    RefTrimResult trimmed =
        trimPageRef(labelWidth, box->xloc(), box->width(), box->height(), side, distance);
    if (!trimmed.narrowed) continue;
    box->width(trimmed.width);
    if (trimmed.xloc != box->xloc()) box->xloc(trimmed.xloc);
  }

  // The count is only news once the trimmed boxes are on disk; a failed save
  // leaves the old file as it was.
  if (!root->save(design->name())) {
    std::printf("fail: could not save design '%s'\n", design->name());
    std::fflush(stdout);
    return 5;
  }
  std::printf("%d PageRefBoxes trimmed.\n", int(boxes.count()));
  std::fflush(stdout);
  return 0;
}
