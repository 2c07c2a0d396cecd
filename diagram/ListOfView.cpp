#include "diagram/ListOfView.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/VellDesign.h"
#include "core/VellInterface.h"
#include "core/VellType.h"
#include "diagram/DiagramHelpers.h"
#include "diagram/GuiInterface.h"
#include "diagram/View.h"
#include "expressg/expressg.h"

namespace {

ListOfView *currentList = nullptr;

// The view list is a typed collection like the schema's lists, registered
// after the diagram library's other runtime-only lists.
void registerViewList(VellTypeRegistry &registry) {
  registerCollection<ListOfView>(registry, "ListOfView");
}
[[maybe_unused]] const bool registered =
    VellTypeRegistry::global().addFamily(kVellDiagramFamily + 10, registerViewList);

// The busy calls test the list for null before they come here; a null window is passed on, and the
// visitors skip it.
void walkViewWindows(ListOfView *views, ViewWindowVisitor visit) {
  for (uint32_t i = 0; i < views->size(); ++i) {
    if (View *view = views->get(int(i))) visit(view->window());
  }
}

void showMessage(const char *text) {
  if (GuiInterface *gui = currentGui()) gui->message(text);
}

bool hasExpressgSchema(VellDesign *design) {
  for (int i = 0; i < design->schemaCount(); ++i) {
    VellDesign *schema = design->schemaAt(i);
    if (schema && schema->name() && std::strcmp(schema->name(), "expressg") == 0) return true;
  }
  return false;
}

// Every design, also one already in memory, must be a diagram: the schema
// designs that each diagram read brings into memory are found by name too.
VellDesign *diagramOrNull(VellDesign *design) {
  if (design && !hasExpressgSchema(design)) {
    showMessage("This is not an express-g data file");
    return nullptr;
  }
  return design;
}

}  // namespace

ListOfView *currentViewList() { return currentList; }
void setCurrentViewList(ListOfView *list) { currentList = list; }

ListOfView::ListOfView() {
  if (GuiInterface *gui = currentGui()) gui->setViews(this);
  setViewWindowWalker(walkViewWindows);
}

ListOfView::~ListOfView() {
  // The walker stays installed; once the GUI's list is null, busy calls only count.
  if (currentList == this) currentList = nullptr;
  GuiInterface *gui = currentGui();
  if (gui && gui->views() == this) gui->setViews(nullptr);
}

VellDesign *loadDiagramDesign(const char *fileName) {
  if (!fileName) return nullptr;
  VellDesign *design = VELL.findDesign(fileName);
  if (!design) {
    std::string other = std::string(fileName) + "-dgx";
    if (VellDesign *inMemory = VELL.findDesignInMemory(other.c_str())) {
      return diagramOrNull(inMemory);
    }
    design = VELL.findDesign(other.c_str());
    if (!design) {
      showMessage("Unable to load design");
      return nullptr;
    }
  }
  return diagramOrNull(design);
}

int ListOfView::open(const char *fileName, WindowInterface *window) {
  if (!fileName) {
    if (size() > 0) return 1;
    std::exit(0);
  }
  // Names of any length are taken; only the part after the last "." goes.
  std::string base(fileName);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.erase(dot);

  BusyScope busy;
  VellDesign *design = VELL.findDesignInMemory(base.c_str());
  design = design ? diagramOrNull(design) : loadDiagramDesign(fileName);
  if (!design) return 0;

  VellDomain *domain = design->findDomain("Workspace");
  std::unique_ptr<ListOfVellObject> roots(domain ? design->findObjects(domain, nullptr, 0, false)
                                                 : nullptr);
  Workspace *root = roots && roots->size() > 0 ? dynamic_cast<Workspace *>(roots->get(0)) : nullptr;
  // A crafted file can list the schema and hold no Workspace; the editor
  // keeps its other windows, the converters end on the 0.
  if (!root) {
    showMessage("No root in design");
    return 0;
  }

  root->buildDiagram(window);
  if (GuiInterface *gui = currentGui()) gui->viewsChanged();
  lastRoot_ = root;
  return 1;
}

void ListOfView::remove(View *view) {
  int index = find(view);
  // Must precede the cast below, which would turn -1 into a huge index.
  if (index == -1) fatalError("Workspace not found in list");
  removeAt(uint32_t(index));
  if (GuiInterface *gui = currentGui()) gui->viewsChanged();
}

void ListOfView::saveAll() {
  for (uint32_t i = 0; i < size(); ++i) {
    View *view = get(int(i));
    Workspace *document = view ? view->document() : nullptr;
    // The flag is read just before each save, so a document shown in two views is tested twice.
    if (document && document->isModified()) document->save(nullptr);
  }
}
