// ListOfView is the list of every open View of the program, and the one entry
// through which a diagram file becomes a drawn document.  The list does not
// own its views: each View joins the current list when it is constructed and
// leaves it when it is destroyed.
#pragma once

#include "core/VellCollections.h"

class VellDesign;
class View;
class WindowInterface;
class Workspace;

class ListOfView final : public VellRuntimeList<ListOfView, View> {
 public:
  // An empty list that becomes the current GUI's views list and installs the
  // walk by which the GUI's busy state reaches every view's window.  The
  // program also makes it the current view list (setCurrentViewList).
  ListOfView();
  // What the type registry makes (its prototype): a plain list, known to no
  // GUI.
  explicit ListOfView(uint32_t capacity) : VellObjectCollection(capacity) {}
  ~ListOfView() override;

  // Finds or reads the design of the file name (cut at its last "."), builds
  // the document of its first Workspace and a View of it on the window,
  // which the view then owns.  1 on success; 0, with the message shown by the
  // current GUI, when no design is found, when the design (also one found
  // in memory) lacks the "expressg" schema, or when it holds no Workspace
  // ("No root in design"); the window then stays the caller's.  A null name
  // answers 1 while a view is open and otherwise ends the process with
  // status 0.
  int open(const char *fileName, WindowInterface *window);
  // Appends the view (the View constructor does).
  void append(View *view) { add(view); }
  // Removes the first entry that is the view, then tells the GUI.  A view not
  // in the list ends the process ("Workspace not found in list").
  void remove(View *view);
  // Saves, in list order, the document of every view that was modified.
  void saveAll();
  // The root Workspace opened last; null before the first successful open.
  Workspace *lastRoot() const { return lastRoot_; }
  // The list through its aggregate base, for the generic element access.
  VellAggregate *aggregate() { return this; }

 private:
  Workspace *lastRoot_ = nullptr;
};

// The library's current view list (not owned), which every View joins; null
// until the program stores its list here.
ListOfView *currentViewList();
void setCurrentViewList(ListOfView *list);

// The design of a diagram file name (extension included): found in memory or
// read over the search path, else the design of name + "-dgx" (in memory or
// read).  Null, with the current GUI's message "Unable to load design", when
// there is none, and with "This is not an express-g data file" when the
// design found lacks the "expressg" schema.
VellDesign *loadDiagramDesign(const char *fileName);
