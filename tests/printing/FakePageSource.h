// A page source standing in for a View on a document in the page writers'
// tests: a page grid of fixed-size pages, a view origin that scrollTo moves,
// device units equal to diagram units, and a redraw that runs the test's own
// drawing on the window.  Every call is logged in order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "printing/PageSource.h"

class FakePageSource : public PageSource {
 public:
  int columns = 1;
  int rows = 1;
  double width = 612;  // page size in diagram units
  double height = 792;
  double size = 10;  // font size in points
  std::string font = "Helvetica";
  bool landscape = false;
  std::string design = "plan-dgx.vell";
  std::string file;  // the design's file; none by default
  // Drawn on every redraw, with the 0-based page being drawn.
  std::function<void(int page)> draw;

  double originX = 0;
  double originY = 0;
  bool showPageBreaks = true;
  bool hidePrimitives = false;
  std::vector<std::string> log;

  int pageCount() override { return columns * rows; }
  void pageGridPosition(int page, int &column, int &row) override {
    column = columns ? page % columns : 0;
    row = columns ? page / columns : page;
  }
  double pageWidth() override { return width; }
  double pageHeight() override { return height; }
  void pageRectOnDevice(int page, double &x, double &y, double &w, double &h) override {
    int column, row;
    pageGridPosition(page, column, row);
    x = column * width - originX;
    y = row * height - originY;
    w = width;
    h = height;
  }
  void scrollTo(double x, double y) override {
    originX = x;
    originY = y;
    log.push_back("scrollTo " + std::to_string(static_cast<int>(x)) + " " +
                  std::to_string(static_cast<int>(y)));
  }
  void setShowPageBreaks(bool show) override {
    showPageBreaks = show;
    log.push_back(show ? "showPageBreaks on" : "showPageBreaks off");
  }
  void setHidePrimitives(bool hide) override {
    hidePrimitives = hide;
    log.push_back(hide ? "hidePrimitives on" : "hidePrimitives off");
  }
  void redrawPage() override {
    log.push_back("redraw");
    int column = columns ? static_cast<int>(originX / width) : 0;
    int row = static_cast<int>(originY / height);
    if (draw) draw(column + columns * row);
  }
  double fontSize() override { return size; }
  std::string fontName() override { return font; }
  bool landscapeMode() override { return landscape; }
  std::string designName() override { return design; }
  std::string designFile() override { return file; }
};
