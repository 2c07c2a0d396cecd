/*
 * Drives a page writer through the selected pages of a document. Attaching settles the page source
 * and clamps the requested range to it; the loop then scrolls the source from page to page and has
 * the derived writer bracket each redraw. The current page index is shared state: the size and
 * position queries answer for the page the loop has reached. Attaching must therefore come before
 * showing.
 */
#include "printing/printerWindow.h"

#include "diagram/DiagramHelpers.h"

printerWindow::printerWindow(bool verbose, bool useColour, int firstPage, int lastPage,
                             bool hidePrimitives)
    : verbose_(verbose),
      firstPage_(firstPage),
      lastPage_(lastPage),
      useColour_(useColour),
      hidePrimitives_(hidePrimitives) {}

void printerWindow::attach(View *view) {
  setView(view);
  PageSourceFactory factory = pageSourceFactory();
  if (factory) ownedSource_ = factory(view);
  if (!ownedSource_) fatalError("No page source for the view");
  attachSource(ownedSource_.get());
}

void printerWindow::attachSource(PageSource *source) {
  source_ = source;
  // With 5 pages, a request for 2 to -1 becomes 2 to 5 and the loop runs over indexes 1 to 4. A
  // request for 9 to 12 becomes 5 to 5 and writes just the last page.
  if (firstPage_ <= 0) firstPage_ = 1;
  int count = source_->pageCount();
  if (firstPage_ > count) firstPage_ = count;
  if (lastPage_ < firstPage_) lastPage_ = count;
  if (lastPage_ > count) lastPage_ = count;
  // Done after the comparisons, which need both ends 1-based; lastPage_ stays as it is and so
  // becomes the loop's exclusive bound.
  firstPage_ -= 1;
  // A document without pages clamps its first page to 0, which would make
  // the loop write one page numbered -1; it gets an empty range instead.
  if (count <= 0) firstPage_ = lastPage_ = 0;
  if (!messageStream_) messageStream_ = stdout;
  source_->setShowPageBreaks(false);
  drawnOnPage_ = 1;
}

void printerWindow::show() {
  if (!source_) return;
  beginDocument();
  for (currentPage_ = firstPage_; currentPage_ < lastPage_; ++currentPage_) {
    int column = 0;
    int row = 0;
    source_->pageGridPosition(currentPage_, column, row);
    // Cleared before beginPage, so that anything the writer draws there already counts for this
    // page.
    drawnOnPage_ = 0;
    source_->scrollTo(column * source_->pageWidth(), row * source_->pageHeight());
    source_->setHidePrimitives(hidePrimitives_);
    beginPage(currentPage_, column, row);
    source_->redrawPage();
    endPage();
    if (verbose_) {
      fputs(".", messageStream_);
      fflush(messageStream_);
    }
  }
  endDocument();
  if (!finishOutput()) fatalError("Could not write printer file");
  if (verbose_) fputs("Done\n", messageStream_);
}

void printerWindow::currentPageRect(double &x, double &y, double &w, double &h) {
  x = y = w = h = 0;
  if (source_) source_->pageRectOnDevice(currentPage_, x, y, w, h);
}

double printerWindow::width() { return pageWidth(); }

double printerWindow::height() { return pageHeight(); }

double printerWindow::pageX() {
  double x, y, w, h;
  currentPageRect(x, y, w, h);
  return x;
}

double printerWindow::pageY() {
  double x, y, w, h;
  currentPageRect(x, y, w, h);
  return y;
}

double printerWindow::pageWidth() {
  double x, y, w, h;
  currentPageRect(x, y, w, h);
  return w;
}

double printerWindow::pageHeight() {
  double x, y, w, h;
  currentPageRect(x, y, w, h);
  return h;
}

void printerWindow::scrollContents(double oldX, double oldY, double newX, double newY, double &dx,
                                   double &dy, bool) {
  dx = oldX - newX;
  dy = oldY - newY;
}

void printerWindow::zeroPoint(double &a, double &b) { a = b = 0; }
