// printerWindow is the WindowInterface of a page writer.  Showing it writes
// every page of the selected range at once: begin document; per page scroll
// the view there, begin page, redraw, end page; end document.  The concrete
// writers implement the drawing operations and the document and page
// brackets; the screen-only operations do nothing here.
#pragma once

#include <cstdio>
#include <memory>

#include "diagram/WindowInterface.h"
#include "printing/PageSource.h"

class printerWindow : public WindowInterface {
 public:
  // Pages are 1-based; firstPage 0 or less means the first page, a lastPage
  // below firstPage (such as -1) means the last page.  The range is clamped to
  // the document when the window is attached.
  printerWindow(bool verbose, bool useColour, int firstPage, int lastPage, bool hidePrimitives);

  // Called by the View constructor: finds the view's page source through the
  // installed PageSourceFactory and attaches to it.  Without a factory the
  // process ends through fatalError.
  void attach(View *view) override;
  // Attaches to the page source directly: clamps the page range (firstPage
  // becomes 0-based), defaults the message stream to standard output and
  // switches page-break lines off.  The source is not owned and must outlive
  // the window's use.
  virtual void attachSource(PageSource *source);
  // The page loop; does nothing before attach.  Writes "." per page and
  // "Done\n" at the end to the message stream when verbose.
  void show() override;

  void beginDrag() override {}
  void endDrag() override {}
  void drawBookmark(double, double, const char *, bool) override {}
  void drawBookmarkOutline(double, double, const char *) override {}
  int pickItem(double, double) override { return 0; }
  void itemExtent(Bookmark *, double &, double &, double &, double &) override {}
  bool itemInRect(Bookmark *, double, double, double, double) override { return false; }
  void grabDisplay() override {}
  void releaseDisplay() override {}
  // Size of the current page's rectangle in device units; 0 before attach.
  double width() override;
  double height() override;
  void popupMenu(const char *, const char *const *) override {}
  void popupChoice(int, int, int) override {}
  // 11: a mode that selects no tool.
  int currentMode() override { return 11; }
  void setHScrollbar(double, double, double) override {}
  void setVScrollbar(double, double, double) override {}
  // Moves nothing but answers the whole shift, old minus new.
  void scrollContents(double oldX, double oldY, double newX, double newY, double &dx, double &dy,
                      bool copy) override;
  void refresh() override {}

  // Operations without callers, kept with their answers.
  virtual void reserved39() {}
  virtual double reserved40() { return -1000.0; }
  virtual double reserved41() { return -1000.0; }
  virtual double reserved42() { return 10.0; }
  // The current page's rectangle in device units; 0 before attach.
  virtual double pageX();
  virtual double pageY();
  virtual void reserved45() {}
  virtual void reserved46() {}
  virtual double pageWidth();
  virtual double pageHeight();
  virtual void reserved49() {}
  virtual void zeroPoint(double &a, double &b);
  virtual void reserved51() {}

  // The brackets of the page loop; the writers override them.
  virtual void beginDocument() {}
  // page is 0-based; column and row its grid position.
  virtual void beginPage(int page, int column, int row) = 0;
  virtual void endPage() {}
  virtual void endDocument() {}
  virtual int reserved56() { return 1; }

  bool verbose() const { return verbose_; }
  bool useColour() const { return useColour_; }
  bool hidePrimitives() const { return hidePrimitives_; }
  // 1-based until attach, 0-based afterwards.
  int firstPage() const { return firstPage_; }
  // 1-based and inclusive: the exclusive bound of the 0-based page index.
  int lastPage() const { return lastPage_; }
  int currentPage() const { return currentPage_; }
  // 0 at the start of each page until the first drawing operation.
  int drawnOnPage() const { return drawnOnPage_; }
  FILE *messageStream() const { return messageStream_; }
  // The page source attached to; null before attach.
  PageSource *source() const { return source_; }

 protected:
  // The writers' drawing operations call it.
  void markDrawn() { drawnOnPage_ = 1; }
  void setVerbose(bool verbose) { verbose_ = verbose; }
  void setMessageStream(FILE *stream) { messageStream_ = stream; }
  // Called after endDocument; false ends the process through fatalError
  // because the document did not reach its stream.
  virtual bool finishOutput() { return true; }
  // The current page's rectangle on the device: pageX(), pageY(),
  // pageWidth() and pageHeight() at once (all 0 without a source).
  void currentPageRect(double &x, double &y, double &w, double &h);

 private:
  bool verbose_;
  int firstPage_;
  int lastPage_;
  int currentPage_ = 0;
  bool useColour_;
  bool hidePrimitives_;
  int drawnOnPage_ = 0;
  FILE *messageStream_ = nullptr;
  PageSource *source_ = nullptr;
  std::unique_ptr<PageSource> ownedSource_;  // when made by the factory
};
