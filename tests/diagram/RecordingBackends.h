// Stand-ins for the window system and the GUI in the diagram tests, so that
// views can be opened, drawn and scrolled without a display.  Each test's
// own recording window derives from SilentWindow and overrides only the
// calls it logs.  Header-only.
#pragma once

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "diagram/FontSrv.h"
#include "diagram/GuiInterface.h"
#include "diagram/WindowInterface.h"

namespace velltest {

// A window class (the interface itself or a page writer) whose drawing
// calls do nothing; it keeps the constructors of its base.
template <class Base>
class SilentDrawing : public Base {
 public:
  using Base::Base;
  void drawRect(int, int, double, double, double, double) override {}
  void drawOval(int, int, double, double, double, double) override {}
  void drawLine(int, int, double, double, double, double) override {}
  void drawCircle(int, int, double, double, double) override {}
  void fillCircle(int, int, double, double, double) override {}
  void eraseCircle(double, double, double) override {}
  void eraseRect(double, double, double, double) override {}
  void drawTextInBox(int, double, double, double, double, const char *) override {}
  void drawTextAt(int, double, double, const char *) override {}
};

// A window of a fixed size that draws nothing, picks nothing and never
// scrolls; it keeps every default of the interface and remembers the view
// attached to it.
class SilentWindow : public SilentDrawing<WindowInterface> {
 public:
  explicit SilentWindow(double width = 400, double height = 300) : width_(width), height_(height) {}

  void attach(View *view) override { setView(view); }
  void show() override {}
  void beginDrag() override {}
  void endDrag() override {}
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

// One call that reached a window: its name, its numbers in order and its
// text.
struct WindowCall {
  // The text may be left out where the call has none.
  WindowCall(std::string o, std::vector<double> a, std::string t = std::string())
      : op(std::move(o)), args(std::move(a)), text(std::move(t)) {}
  std::string op;
  std::vector<double> args;
  std::string text;
  bool operator==(const WindowCall &o) const {
    return op == o.op && args == o.args && text == o.text;
  }
};
inline std::ostream &operator<<(std::ostream &out, const WindowCall &call) {
  out << call.op << "(";
  for (double a : call.args) out << a << " ";
  return out << call.text << ")";
}
using WindowCalls = std::vector<WindowCall>;

// A silent window that logs every drawing call (frames, ovals, lines,
// circles, erasing and text) with its arguments into a log that outlives
// it; the view that owns the window deletes it.
class DrawingWindow : public SilentWindow {
 public:
  DrawingWindow(WindowCalls *log, double width, double height)
      : SilentWindow(width, height), log_(log) {}
  void drawRect(int style, int colour, double x, double y, double w, double h) override {
    add("drawRect", {double(style), double(colour), x, y, w, h});
  }
  void drawOval(int style, int colour, double x, double y, double w, double h) override {
    add("drawOval", {double(style), double(colour), x, y, w, h});
  }
  void drawLine(int style, int colour, double x1, double y1, double x2, double y2) override {
    add("drawLine", {double(style), double(colour), x1, y1, x2, y2});
  }
  void drawCircle(int style, int colour, double x, double y, double r) override {
    add("drawCircle", {double(style), double(colour), x, y, r});
  }
  void fillCircle(int style, int colour, double x, double y, double r) override {
    add("fillCircle", {double(style), double(colour), x, y, r});
  }
  void eraseCircle(double x, double y, double r) override { add("eraseCircle", {x, y, r}); }
  void eraseRect(double x, double y, double w, double h) override {
    add("eraseRect", {x, y, w, h});
  }
  void drawTextInBox(int colour, double x, double y, double w, double h,
                     const char *text) override {
    add("drawTextInBox", {double(colour), x, y, w, h}, text);
  }
  void drawTextAt(int colour, double x, double y, const char *text) override {
    add("drawTextAt", {double(colour), x, y}, text);
  }

 protected:
  // Logs one call; a null text is logged as empty.
  void add(const char *op, std::vector<double> args, const char *text = nullptr) {
    log_->push_back({op, std::move(args), text ? text : ""});
  }

 private:
  WindowCalls *log_;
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
