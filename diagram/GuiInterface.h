// GuiInterface is the diagram library's one way to the application: messages,
// the busy state, the list of open views and font servers.  A front end derives
// its one GUI object from it; the GUI constructed last is the current one.
#pragma once

#include <memory>

#include "diagram/FontSrv.h"

class ListOfView;
class WindowInterface;

class GuiInterface {
 public:
  // Makes this GUI the current one.
  GuiInterface();
  // Programs never destroy their GUI; a destroyed current GUI leaves no GUI
  // current rather than a dangling one.
  virtual ~GuiInterface();
  GuiInterface(const GuiInterface &) = delete;
  GuiInterface &operator=(const GuiInterface &) = delete;

  // Shows the text to the user.  The default writes it unchanged to standard
  // error, adding no newline; a null text writes nothing.
  virtual void message(const char *text);
  // Nested busy state: only the outermost begin shows it on the window of
  // every open view (in list order) and only the matching end hides it again;
  // inner pairs only count.  Callers keep the calls paired on every path.
  virtual void beginBusy();
  virtual void endBusy();
  // Called after a view was opened or removed.  The default does nothing.
  virtual void viewsChanged();
  // A new font server for the font name; the caller owns it.
  virtual std::unique_ptr<FontSrv> createFontServer(const char *fontName) = 0;

  // The list of open views (not owned); null until a ListOfView registers
  // itself here.
  void setViews(ListOfView *views) { views_ = views; }
  ListOfView *views() const { return views_; }
  // Nesting depth of beginBusy/endBusy; 0 when not busy.  An unbalanced
  // endBusy leaves it negative.
  int busyDepth() const { return busyDepth_; }

 private:
  ListOfView *views_ = nullptr;
  int busyDepth_ = 0;
};

// The current GUI (not owned; GUIs are never destroyed), or null before the
// first one is constructed.
GuiInterface *currentGui();

// Holds the current GUI's busy state for a scope, ended on every way out;
// nothing without a GUI or when not active.
class BusyScope {
 public:
  explicit BusyScope(bool active = true) : gui_(active ? currentGui() : nullptr) {
    if (gui_) gui_->beginBusy();
  }
  ~BusyScope() {
    if (gui_) gui_->endBusy();
  }
  BusyScope(const BusyScope &) = delete;
  BusyScope &operator=(const BusyScope &) = delete;

 private:
  GuiInterface *gui_;
};

// How the busy state reaches the window of every view in a views list.  The
// view-list layer installs the walker; it calls `visit` once per view, in list
// order, with that view's window.  With no walker installed the busy state only
// counts.  Passing null removes the walker.
using ViewWindowVisitor = void (*)(WindowInterface *window);
using ViewWindowWalker = void (*)(ListOfView *views, ViewWindowVisitor visit);
void setViewWindowWalker(ViewWindowWalker walker);
