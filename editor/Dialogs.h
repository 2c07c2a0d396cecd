// The editor's six dialogs.  Each is a popup shell holding a Box with a
// message Label, sometimes an asciiText field, and Command buttons; the
// labels come from the resources, which address the widgets by the names
// given below.  A dialog passes its answer to the callable it was made with,
// after popping itself down.
//
// The shells are children of the parent given at construction and are
// destroyed with it; a dialog object deleted while its shell still exists
// destroys the shell.  Every dialog but the find dialog pops up with its top
// left corner 10 pixels above and left of the pointer.
#pragma once

#include <X11/Intrinsic.h>

#include <functional>
#include <memory>
#include <string>

class WindowInterface;

// What the dialogs have in common: the shell, its Box, placement and the
// button callbacks.  Not copyable.
class EditorDialog {
 public:
  virtual ~EditorDialog();
  EditorDialog(const EditorDialog &) = delete;
  EditorDialog &operator=(const EditorDialog &) = delete;

  // Null once the shell has been destroyed (with its parent).
  Widget shell() const { return shell_; }
  Widget box() const { return box_; }
  // Pops the shell down (nothing when it is not up) and flushes.
  void popdown();
  // Whether the shell is popped up.
  bool isUp() const { return up_; }

 protected:
  // A popup shell of the class named `name` under parent with a Box named
  // boxName inside.
  EditorDialog(Widget parent, const char *name, WidgetClass shellClass, const char *boxName);
  // A Command button in the Box whose callback answers the code.
  Widget addButton(const char *name, int code);
  // Places the shell 10 pixels above and left of the pointer and pops it up
  // with the grab kind.
  void popupNearPointer(XtGrabKind grab);
  // Called by a button with its code.
  virtual void answer(int code) = 0;

 private:
  struct Button {
    EditorDialog *dialog;
    int code;
  };
  static void buttonPressed(Widget, XtPointer client, XtPointer);
  static void shellDestroyed(Widget, XtPointer client, XtPointer);
  static void poppedUp(Widget, XtPointer client, XtPointer);
  static void poppedDown(Widget, XtPointer client, XtPointer);

  Widget shell_ = nullptr;
  Widget box_ = nullptr;
  std::unique_ptr<Button[]> buttons_;
  int buttonCount_ = 0;
  bool up_ = false;
};

// The text of an asciiText field, copied; empty for a null widget.
std::string dialogFieldText(Widget text);
// Replaces the field's text.
void setDialogFieldText(Widget text, const char *value);
// Registers the dialogs' actions "scaleExit", "findNotify" and "loadNotify"
// with the widget's application context (every dialog does it; repeating it
// is harmless).
void registerDialogActions(Widget any);

// "quit": quitBox with quitMessage, quitButton (0), cancelButton (1),
// saveButton (2).
class QuitDialog : public EditorDialog {
 public:
  QuitDialog(Widget parent, std::function<void(int)> answer);
  // saveButton is sensitive exactly when saveable; exclusive grab.
  void show(bool saveable);
  Widget saveButton() const { return saveButton_; }

 private:
  void answer(int code) override;
  std::function<void(int)> answer_;
  Widget saveButton_;
};

// "close": closeBox with closeMessage, closeButton (0), cancelButton (1),
// saveButton (2).
class CloseDialog : public EditorDialog {
 public:
  CloseDialog(Widget parent, std::function<void(int)> answer);
  void show(bool saveable);
  Widget saveButton() const { return saveButton_; }

 private:
  void answer(int code) override;
  std::function<void(int)> answer_;
  Widget saveButton_;
};

// "error": errorBox with errorMessage and okButton, which only pops it down.
class ErrorDialog : public EditorDialog {
 public:
  explicit ErrorDialog(Widget parent);
  // errorMessage's label becomes the text; exclusive grab.
  void show(const char *text);
  Widget message() const { return message_; }

 private:
  void answer(int code) override;
  Widget message_;
};

// "scale": scaleBox with currScaleMessage, currScaleText, altScaleMessage,
// altScaleText, okButton (1) and cancelButton (0).  okButton (and Return in
// either field, the "scaleExit" action) reads both fields as numbers and
// passes them to setScales; a field that is no number shows its message in
// the error dialog and keeps the dialog up.
class ScaleDialog : public EditorDialog {
 public:
  // errors: where conversion errors are shown (not owned); null sends them
  // to the current GUI's message.
  ScaleDialog(Widget parent, ErrorDialog *errors, std::function<void(double, double)> setScales);
  // Writes both scales with three decimals; exclusive grab.
  void show(double base, double alt);
  Widget currentText() const { return currentText_; }
  Widget alternateText() const { return alternateText_; }

 private:
  void answer(int code) override;
  void reportError(const char *text);
  ErrorDialog *errors_;
  std::function<void(double, double)> setScales_;
  Widget currentText_;
  Widget alternateText_;
};

// "find" (a TopLevelShell): findBox with findMessage, findText, findButton
// (0) and dismissButton (1).  findButton passes findText's string on and
// keeps the dialog up.
class FindDialog : public EditorDialog {
 public:
  FindDialog(Widget parent, std::function<void(const char *)> find);
  // Pops up where the window manager puts it, focus in findText, no grab.
  void show();
  Widget text() const { return text_; }

 private:
  void answer(int code) override;
  std::function<void(const char *)> find_;
  Widget text_;
};

// "load": loadBox with loadMessage, loadText, loadButton (0) and
// cancelButton (1).  loadButton (and Return in loadText, "loadNotify") opens
// the named design in a new window through the current view list; the
// dialog pops down when that succeeds and stays up otherwise.  cancelButton
// pops it down and ends the program with status 1 when no view is open.
// Either answer clears loadText.
class LoadDialog : public EditorDialog {
 public:
  // newWindow makes the window for the design; the view owns it once the
  // open succeeds, otherwise the dialog deletes it.
  LoadDialog(Widget parent, std::function<std::unique_ptr<WindowInterface>()> newWindow);
  // Focus in loadText, non-exclusive grab.
  void show();
  Widget text() const { return text_; }

 private:
  void answer(int code) override;
  std::function<std::unique_ptr<WindowInterface>()> newWindow_;
  Widget text_;
};
