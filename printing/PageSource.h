// PageSource is what a page writer needs of the diagram it prints: the page
// grid and page geometry of the document, the view's scrolling and redrawing,
// and the document's font, scale and orientation.  The view side implements
// it; the page loop of printerWindow knows nothing else of the diagram.
#pragma once

#include <memory>
#include <string>

class View;

class PageSource {
 public:
  virtual ~PageSource() = default;

  // Number of pages of the document's page grid (columns x rows).
  virtual int pageCount() = 0;
  // Grid position of a 0-based page: column = page mod columns, row = page
  // div columns.
  virtual void pageGridPosition(int page, int &column, int &row) = 0;
  // Size of one page in diagram units, already swapped for landscape.
  virtual double pageWidth() = 0;
  virtual double pageHeight() = 0;
  // The page's rectangle in device units of the view.
  virtual void pageRectOnDevice(int page, double &x, double &y, double &w, double &h) = 0;
  // Moves the view origin to (x, y), diagram units; draws nothing.
  virtual void scrollTo(double x, double y) = 0;
  virtual void setShowPageBreaks(bool show) = 0;
  // While set, the boxes of simple types draw nothing.
  virtual void setHidePrimitives(bool hide) = 0;
  // Draws every graphic in the view's area through the view's window (a full
  // redraw followed by a repaint).
  virtual void redrawPage() = 0;

  // The document's font size in points, its font name and orientation.
  virtual double fontSize() = 0;
  virtual std::string fontName() = 0;
  virtual bool landscapeMode() = 0;
  // Name of the design that holds the document.
  virtual std::string designName() = 0;
  // Path of the file that design lives in (where it was read from and is
  // saved to); empty when it has none.
  virtual std::string designFile() = 0;
};

// How a page writer reaches the page source of the View it is attached to.
// The layer that defines View installs the factory; the writer owns what it
// returns.  Null removes it.
using PageSourceFactory = std::unique_ptr<PageSource> (*)(View *view);
void setPageSourceFactory(PageSourceFactory factory);
PageSourceFactory pageSourceFactory();
