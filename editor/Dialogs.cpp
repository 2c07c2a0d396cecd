// The editor's dialogs: widgets, placement, answers and their actions.
#include "editor/Dialogs.h"

#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/Xaw3d/AsciiText.h>
#include <X11/Xaw3d/Box.h>
#include <X11/Xaw3d/Command.h>
#include <X11/Xaw3d/Label.h>
#include <X11/Xlib.h>
#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "diagram/GuiInterface.h"
#include "diagram/ListOfView.h"
#include "diagram/WindowInterface.h"

namespace {

// Xt declares String as a pointer to writable char, so literals need this cast to fit
// XtActionsRec. The result must never be written through.
String str(const char *text) { return const_cast<String>(text); }

// The most buttons any dialog has.
constexpr int kMaxButtons = 4;

// Calls the callbacks of the widget's sibling of that name, as if it had been
// pressed.
void notifySibling(Widget w, const char *sibling) {
  // The text fields and the buttons are children of the same Box, so the parent's name lookup
  // finds the button. A missing button makes the action do nothing.
  if (!w || !XtParent(w)) return;
  Widget button = XtNameToWidget(XtParent(w), sibling);
  if (button) XtCallCallbacks(button, XtNcallback, nullptr);
}

// These actions run the button's own callback list, so the keyboard takes the same path as a
// click: buttonPressed, then the dialog's answer. The call data is null, which buttonPressed can
// take because it ignores that argument.
void scaleExitAction(Widget w, XEvent *, String *, Cardinal *) { notifySibling(w, "okButton"); }
void findNotifyAction(Widget w, XEvent *, String *, Cardinal *) { notifySibling(w, "findButton"); }
void loadNotifyAction(Widget w, XEvent *, String *, Cardinal *) { notifySibling(w, "loadButton"); }

XtActionsRec dialogActions[] = {
    {str("scaleExit"), scaleExitAction},
    {str("findNotify"), findNotifyAction},
    {str("loadNotify"), loadNotifyAction},
};

// The edit type is set explicitly because an asciiText widget is read-only by default.
Widget createText(const char *name, Widget parent) {
  return XtVaCreateManagedWidget(name, asciiTextWidgetClass, parent, XtNeditType, XawtextEdit,
                                 XtNstring, "", nullptr);
}

// A number as the C library's "%lf" conversion reads it: leading blanks,
// then the longest number, whatever follows; never the process locale.
// Values that are not finite are refused too, since no scale can use them.
bool readNumber(const std::string &text, double &value) {
  // Made once, on the first call, and kept for the life of the process. With it "1.5" reads as 1.5
  // even where the process locale has a decimal comma.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  if (!cLocale) return false;
  const char *start = text.c_str();
  char *end = nullptr;
  double parsed = strtod_l(start, &end, cLocale);
  // Nothing was converted, as with an empty field or "abc". "2.5x" passes and gives 2.5. On every
  // refusal value keeps what it held.
  if (end == start) return false;
  if (!std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

// std::to_chars ignores the locale, so readNumber can read back what is written here. The text
// must fit in 64 characters: 1e60 would need 61 digits plus ".000", 65 in all, and so comes out as
// "0.000".
std::string threeDecimals(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 3);
  if (result.ec != std::errc()) return "0.000";
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string dialogFieldText(Widget text) {
  if (!text) return std::string();
  String value = nullptr;
  // The string fetched here still belongs to the text widget and may not outlast later edits,
  // which is why a copy is returned.
  XtVaGetValues(text, XtNstring, &value, nullptr);
  return value ? std::string(value) : std::string();
}

void setDialogFieldText(Widget text, const char *value) {
  if (!text) return;
  XtVaSetValues(text, XtNstring, value ? value : "", nullptr);
}

void registerDialogActions(Widget any) {
  XtAppAddActions(XtWidgetToApplicationContext(any), dialogActions, XtNumber(dialogActions));
}

// Builds only the shell and its empty Box; the derived constructors fill the Box afterwards. The
// popup and popdown callbacks alone keep up_ current while the shell exists, so it stays right
// however the shell is popped up or down.
EditorDialog::EditorDialog(Widget parent, const char *name, WidgetClass shellClass,
                           const char *boxName)
    : buttons_(new Button[kMaxButtons]) {
  registerDialogActions(parent);
  shell_ = XtCreatePopupShell(name, shellClass, parent, nullptr, 0);
  XtAddCallback(shell_, XtNdestroyCallback, shellDestroyed, this);
  XtAddCallback(shell_, XtNpopupCallback, poppedUp, this);
  XtAddCallback(shell_, XtNpopdownCallback, poppedDown, this);
  box_ = XtCreateManagedWidget(boxName, boxWidgetClass, shell_, nullptr, 0);
}

EditorDialog::~EditorDialog() {
  // The shell has already gone with its parent and shellDestroyed has cleared the pointer, so
  // there is nothing left to destroy.
  if (!shell_) return;
  // Destruction may be deferred to the end of the current event: nothing of
  // the shell may call back into this object afterwards.
  XtRemoveCallback(shell_, XtNdestroyCallback, shellDestroyed, this);
  XtRemoveCallback(shell_, XtNpopupCallback, poppedUp, this);
  XtRemoveCallback(shell_, XtNpopdownCallback, poppedDown, this);
  XtDestroyWidget(shell_);
}

Widget EditorDialog::addButton(const char *name, int code) {
  Widget button = XtCreateManagedWidget(name, commandWidgetClass, box_, nullptr, 0);
  if (buttonCount_ < kMaxButtons) {
    // Xt keeps the slot's address as client data, so the array is allocated at its full size and
    // must never be reallocated. A button beyond kMaxButtons would be created without a callback;
    // raise the constant before giving a dialog a fifth one.
    Button &slot = buttons_[buttonCount_++];
    slot.dialog = this;
    slot.code = code;
    XtAddCallback(button, XtNcallback, buttonPressed, &slot);
  }
  return button;
}

void EditorDialog::buttonPressed(Widget, XtPointer client, XtPointer) {
  Button *button = static_cast<Button *>(client);
  button->dialog->answer(button->code);
}

// Runs when the shell is destroyed while this object lives on. Only the base's pointers are
// cleared; the derived classes' widget members keep their stale values, so methods must test
// shell() before using them, as each show does.
void EditorDialog::shellDestroyed(Widget, XtPointer client, XtPointer) {
  EditorDialog *dialog = static_cast<EditorDialog *>(client);
  dialog->shell_ = nullptr;
  dialog->box_ = nullptr;
  dialog->up_ = false;
}

void EditorDialog::popdown() {
  if (!shell_) return;
  XtPopdown(shell_);
  // Sends the unmap request at once, since the caller may go on to run a long callback before the
  // event loop would flush it.
  XFlush(XtDisplay(shell_));
}

void EditorDialog::poppedUp(Widget, XtPointer client, XtPointer) {
  static_cast<EditorDialog *>(client)->up_ = true;
}

void EditorDialog::poppedDown(Widget, XtPointer client, XtPointer) {
  static_cast<EditorDialog *>(client)->up_ = false;
}

void EditorDialog::popupNearPointer(XtGrabKind grab) {
  if (!shell_) return;
  Display *display = XtDisplay(shell_);
  Window root, child;
  int rootX = 0, rootY = 0, windowX, windowY;
  unsigned int buttons;
  // The query fails when the pointer is on another screen, and the shell then keeps its previous
  // position. Otherwise a pointer at (500, 300) puts the corner at (490, 290); near the screen's
  // edge the result can be negative.
  if (XQueryPointer(display, RootWindowOfScreen(XtScreen(shell_)), &root, &child, &rootX, &rootY,
                    &windowX, &windowY, &buttons)) {
    XtVaSetValues(shell_, XtNx, static_cast<Position>(rootX - 10), XtNy,
                  static_cast<Position>(rootY - 10), nullptr);
  }
  XtPopup(shell_, grab);
}

QuitDialog::QuitDialog(Widget parent, std::function<void(int)> answer)
    : EditorDialog(parent, "quit", transientShellWidgetClass, "quitBox"),
      answer_(std::move(answer)) {
  XtCreateManagedWidget("quitMessage", labelWidgetClass, box(), nullptr, 0);
  addButton("quitButton", 0);
  addButton("cancelButton", 1);
  saveButton_ = addButton("saveButton", 2);
}

void QuitDialog::show(bool saveable) {
  if (!shell()) return;
  // Set at each show, because whether saving is possible can differ from one time to the next.
  XtSetSensitive(saveButton_, saveable);
  popupNearPointer(XtGrabExclusive);
}

// Popping down first releases the exclusive grab, so anything answer_ opens can receive input. The
// code is passed on as it is: 0 quit, 1 cancel, 2 save.
void QuitDialog::answer(int code) {
  popdown();
  if (answer_) answer_(code);
}

CloseDialog::CloseDialog(Widget parent, std::function<void(int)> answer)
    : EditorDialog(parent, "close", transientShellWidgetClass, "closeBox"),
      answer_(std::move(answer)) {
  XtCreateManagedWidget("closeMessage", labelWidgetClass, box(), nullptr, 0);
  addButton("closeButton", 0);
  addButton("cancelButton", 1);
  saveButton_ = addButton("saveButton", 2);
}

void CloseDialog::show(bool saveable) {
  if (!shell()) return;
  XtSetSensitive(saveButton_, saveable);
  popupNearPointer(XtGrabExclusive);
}

// Same order as in QuitDialog: the grab is gone before answer_ runs.
void CloseDialog::answer(int code) {
  popdown();
  if (answer_) answer_(code);
}

ErrorDialog::ErrorDialog(Widget parent)
    : EditorDialog(parent, "error", transientShellWidgetClass, "errorBox") {
  message_ = XtCreateManagedWidget("errorMessage", labelWidgetClass, box(), nullptr, 0);
  addButton("okButton", 0);
}

void ErrorDialog::show(const char *text) {
  if (!shell()) return;
  XtVaSetValues(message_, XtNlabel, text ? text : "", nullptr);
  // When this is shown over the scale dialog, the newer exclusive grab takes the input until
  // okButton is pressed; then the scale dialog is usable again.
  popupNearPointer(XtGrabExclusive);
}

void ErrorDialog::answer(int) { popdown(); }

ScaleDialog::ScaleDialog(Widget parent, ErrorDialog *errors,
                         std::function<void(double, double)> setScales)
    : EditorDialog(parent, "scale", transientShellWidgetClass, "scaleBox"),
      errors_(errors),
      setScales_(std::move(setScales)) {
  XtCreateManagedWidget("currScaleMessage", labelWidgetClass, box(), nullptr, 0);
  currentText_ = createText("currScaleText", box());
  XtCreateManagedWidget("altScaleMessage", labelWidgetClass, box(), nullptr, 0);
  alternateText_ = createText("altScaleText", box());
  // The codes run the other way round from the other dialogs: here 1 accepts and 0 cancels.
  addButton("okButton", 1);
  addButton("cancelButton", 0);
}

void ScaleDialog::show(double base, double alt) {
  if (!shell()) return;
  // Both fields are rewritten at every show, so text left from a cancelled edit is dropped. A
  // scale of 0.5 appears as "0.500".
  setDialogFieldText(currentText_, threeDecimals(base).c_str());
  setDialogFieldText(alternateText_, threeDecimals(alt).c_str());
  popupNearPointer(XtGrabExclusive);
}

// Prefers the error dialog, then the current GUI; with neither, the message is dropped.
void ScaleDialog::reportError(const char *text) {
  if (errors_)
    errors_->show(text);
  else if (GuiInterface *gui = currentGui())
    gui->message(text);
}

void ScaleDialog::answer(int code) {
  if (code != 1) {
    popdown();
    return;
  }
  // Both fields are converted before either is used, so the scales are never half applied. With
  // "1.5" and "abc", base becomes 1.5, the second conversion fails, and the method returns with
  // the dialog up and the typed text intact.
  double base, alt;
  if (!readNumber(dialogFieldText(currentText_), base)) {
    reportError("Unable to convert your input for\ncurrent Scale to a number.");
    return;
  }
  if (!readNumber(dialogFieldText(alternateText_), alt)) {
    reportError("Unable to convert your input for\nalternate Scale to a number.");
    return;
  }
  // The callable runs while the dialog is still up. It can receive any finite numbers, zero and
  // negative ones included, as no range is checked here.
  if (setScales_) setScales_(base, alt);
  popdown();
}

FindDialog::FindDialog(Widget parent, std::function<void(const char *)> find)
    : EditorDialog(parent, "find", topLevelShellWidgetClass, "findBox"), find_(std::move(find)) {
  XtCreateManagedWidget("findMessage", labelWidgetClass, box(), nullptr, 0);
  text_ = createText("findText", box());
  addButton("findButton", 0);
  addButton("dismissButton", 1);
}

void FindDialog::show() {
  if (!shell()) return;
  // Without a grab the editor stays usable between searches. If the shell is already up, XtPopup
  // just raises it.
  XtPopup(shell(), XtGrabNone);
  // Sends keys typed anywhere in the shell to the field, so no click into it is needed first.
  XtSetKeyboardFocus(shell(), text_);
}

void FindDialog::answer(int code) {
  if (code == 1) {
    popdown();
    return;
  }
  // The local copy keeps the string valid throughout the call, whatever happens to the field
  // meanwhile. An empty field is passed on as an empty string.
  std::string text = dialogFieldText(text_);
  if (find_) find_(text.c_str());
}

LoadDialog::LoadDialog(Widget parent, std::function<std::unique_ptr<WindowInterface>()> newWindow)
    : EditorDialog(parent, "load", transientShellWidgetClass, "loadBox"),
      newWindow_(std::move(newWindow)) {
  XtCreateManagedWidget("loadMessage", labelWidgetClass, box(), nullptr, 0);
  text_ = createText("loadText", box());
  addButton("loadButton", 0);
  addButton("cancelButton", 1);
}

void LoadDialog::show() {
  if (!shell()) return;
  // A nonexclusive grab joins the grabs already active instead of shutting their widgets out.
  popupNearPointer(XtGrabNonexclusive);
  XtSetKeyboardFocus(shell(), text_);
}

void LoadDialog::answer(int code) {
  ListOfView *views = currentViewList();
  if (code == 0) {
    std::string name = dialogFieldText(text_);
    // Each attempt makes a new window. If there is no view list or the open fails, the unique_ptr
    // deletes the window at the end of this block, so open must keep no pointer to it on failure.
    std::unique_ptr<WindowInterface> window = newWindow_ ? newWindow_() : nullptr;
    if (views && window && views->open(name.c_str(), window.get())) {
      window.release();  // the new view owns it
      popdown();
    }
  } else {
    popdown();
    // A missing view list counts as having no view open. With at least one view, cancelling only
    // closes the dialog.
    if (!views || views->count() == 0) std::exit(1);
  }
  setDialogFieldText(text_, "");
}
