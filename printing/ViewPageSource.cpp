/*
 * Passes a page writer's questions on to a View and its document, reading them afresh on each
 * call, so nothing here can go stale. The methods use the view and document unchecked:
 * makeViewPageSource refuses a null of either before a source is built.
 */
#include "printing/ViewPageSource.h"

#include "core/VellDesign.h"
#include "diagram/View.h"
#include "exchange/VellPath.h"
#include "expressg/expressg.h"

int ViewPageSource::pageCount() { return view_->document()->pageCount(); }

void ViewPageSource::pageGridPosition(int page, int &column, int &row) {
  view_->document()->pageGridPosition(page, column, row);
}

double ViewPageSource::pageWidth() { return view_->document()->pageWidth(); }

double ViewPageSource::pageHeight() { return view_->document()->pageHeight(); }

void ViewPageSource::pageRectOnDevice(int page, double &x, double &y, double &w, double &h) {
  view_->pageRectOnDevice(page, x, y, w, h);
}

void ViewPageSource::scrollTo(double x, double y) { view_->scrollTo(x, y); }

void ViewPageSource::setShowPageBreaks(bool show) { view_->setShowPageBreaks(show); }

void ViewPageSource::setHidePrimitives(bool hide) { view_->setHidePrimitives(hide); }

// The redraw has to come before the repaint, which completes it.
void ViewPageSource::redrawPage() {
  view_->redrawAll();
  view_->repaint();
}

// The size the page geometry was computed with, so that the writers scale
// exactly as the document measures (a size that is not positive counts as
// the default there).
double ViewPageSource::fontSize() {
  Workspace *document = view_->document();
  double size = document->fontsize();
  // The fallback is 720 divided by the units per inch: 72 units give 10 points, 60 give 12.
  return size > 0 ? size : 720.0 / document->unitsPerInch();
}

std::string ViewPageSource::fontName() {
  const char *name = view_->document()->fontname();
  // A std::string must not be built from a null pointer.
  return name ? name : "";
}

bool ViewPageSource::landscapeMode() { return view_->document()->landscapemode() == 1; }

std::string ViewPageSource::designName() {
  VellDesign *design = view_->document()->design();
  const char *name = design ? design->name() : nullptr;
  return name ? name : "";
}

std::string ViewPageSource::designFile() {
  VellDesign *design = view_->document()->design();
  // Without a name or an extension no path can be formed, and the empty string tells the caller
  // so.
  if (!design || !design->name() || design->ownExtension().empty()) return "";
  return buildPath(design->directory().c_str(), design->name(), design->ownExtension().c_str());
}

namespace {

std::unique_ptr<PageSource> makeViewPageSource(View *view) {
  // With no source, a writer such as psWindow falls back on its own defaults.
  if (!view || !view->document()) return nullptr;
  return std::make_unique<ViewPageSource>(view);
}

}  // namespace

void installViewPageSource() { setPageSourceFactory(makeViewPageSource); }
