// ViewPageSource lets a page writer print a real View: it answers the page
// grid and geometry from the view's Workspace document and scrolls and
// repaints through the view itself.
#pragma once

#include <memory>
#include <string>

#include "printing/PageSource.h"

class View;

class ViewPageSource : public PageSource {
 public:
  // The view is not owned and must outlive the source.
  explicit ViewPageSource(View *view) : view_(view) {}

  int pageCount() override;
  void pageGridPosition(int page, int &column, int &row) override;
  double pageWidth() override;
  double pageHeight() override;
  void pageRectOnDevice(int page, double &x, double &y, double &w, double &h) override;
  void scrollTo(double x, double y) override;
  void setShowPageBreaks(bool show) override;
  void setHidePrimitives(bool hide) override;
  // A full repaint: every graphic of the page's area reaches the window.
  void redrawPage() override;
  double fontSize() override;
  // Empty when the document has no font name.
  std::string fontName() override;
  bool landscapeMode() override;
  // The name of the document's design; empty when it has none.
  std::string designName() override;
  // The design's directory, name and the extension of the file it was read
  // from; empty for a design that was not read from a file.
  std::string designFile() override;

 private:
  View *view_;
};

// Makes every page writer attached from now on print its View through a
// ViewPageSource.  The converters call it before they open their diagram.
void installViewPageSource();
