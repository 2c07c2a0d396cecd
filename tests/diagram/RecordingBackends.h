// Stand-ins for the window system and the GUI in the diagram tests, so that
// views can be opened, drawn and scrolled without a display.  Each test's
// own recording window derives from SilentWindow and overrides only the
// calls it logs.  Header-only.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "diagram/FontSrv.h"
#include "diagram/GuiInterface.h"
#include "diagram/WindowInterface.h"

namespace velltest {

// A window of a fixed size that draws nothing, picks nothing and never
// scrolls; it keeps every default of the interface and remembers the view
// attached to it.
class SilentWindow : public WindowInterface {
 public:
  explicit SilentWindow(double width = 400, double height = 300) : width_(width), height_(height) {}

  void attach(View *view) override { setView(view); }
  void show() override {}
  void beginDrag() override {}
  void endDrag() override {}
  void drawRect(int, int, double, double, double, double) override {}
  void drawOval(int, int, double, double, double, double) override {}
  void drawLine(int, int, double, double, double, double) override {}
  void drawCircle(int, int, double, double, double) override {}
  void fillCircle(int, int, double, double, double) override {}
  void eraseCircle(double, double, double) override {}
  void eraseRect(double, double, double, double) override {}
  void drawTextInBox(int, double, double, double, double, const char *) override {}
  void drawTextAt(int, double, double, const char *) override {}
  void drawBookmark(double, double, const char *, bool) override {}
  void drawBookmarkOutline(double, double, const char *) override {}
  int pickItem(double, double) override { return -1; }
  void itemExtent(Bookmark *, double &, double &, double &, double &) override {}
  bool itemInRect(Bookmark *, double, double, double, double) override { return false; }
  void grabDisplay() override {}
  void releaseDisplay() override {}
  double width() override { return width_; }
  double height() override { return height_; }
  void popupMenu(const char *, const char *const *) override {}
  void popupChoice(int, int, int) override {}
  int currentMode() override { return 11; }
  void setHScrollbar(double, double, double) override {}
  void setVScrollbar(double, double, double) override {}
  void scrollContents(double, double, double, double, double &dx, double &dy, bool) override {
    dx = dy = 0;
  }
  void refresh() override {}

 private:
  double width_, height_;
};

// A silent window that keeps the last popup menu it was asked to show.
class MenuWindow : public SilentWindow {
 public:
  using SilentWindow::SilentWindow;
  void popupMenu(const char *title, const char *const *items) override {
    ++menus;
    menuTitle = title ? title : "";
    menuItems.clear();
    for (; items && *items; ++items) menuItems.push_back(*items);
  }
  int menus = 0;
  std::string menuTitle;
  std::vector<std::string> menuItems;
};

// Five units per character per ten points; lines as high as the point size.
class FixedFont : public FontSrv {
 public:
  double textWidth(const char *text, double size) override {
    return text ? 5.0 * double(std::strlen(text)) * size / 10 : 0;
  }
  double textHeight(const char *, double size) override { return size; }
  double fontHeight(double size) override { return size; }
  const char *familyName() override { return "Helvetica"; }
  const char *weight() override { return "Medium"; }
  const char *fullName() override { return "Helvetica"; }
  const char *fontName() override { return "Helvetica"; }
};

// A GUI that keeps every default of the interface and hands out fixed fonts.
class PlainGui : public GuiInterface {
 public:
  std::unique_ptr<FontSrv> createFontServer(const char *) override {
    return std::make_unique<FixedFont>();
  }
};

// A GUI that keeps the messages it is given instead of printing them; given
// a log, it also writes "message <text>" and "viewsChanged" into it, so that
// their order among a window's calls shows.
class RecordingGui : public PlainGui {
 public:
  explicit RecordingGui(std::vector<std::string> *log = nullptr) : log_(log) {}
  // Starts (or, given null, stops) the writing into a log that came to be
  // after the GUI, as a test's own log does under a shared fixture.
  void logTo(std::vector<std::string> *log) { log_ = log; }
  void message(const char *text) override {
    messages.push_back(text ? text : "");
    if (log_) log_->push_back(std::string("message ") + (text ? text : ""));
  }
  void viewsChanged() override {
    if (log_) log_->push_back("viewsChanged");
  }
  std::vector<std::string> messages;

 private:
  std::vector<std::string> *log_;
};

}  // namespace velltest
