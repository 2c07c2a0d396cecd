// printerGUI is the GuiInterface of the two converters: messages go to
// standard error, each on its own line, and fonts are measured from AFM
// files.  Each converter
// derives its GUI from it, adding only its default output suffix.
#pragma once

#include <memory>

#include "diagram/GuiInterface.h"

class printerGUI : public GuiInterface {
 public:
  // Writes the text to standard error, adding a newline when it does not end
  // with one; a null text writes nothing.
  void message(const char *text) override;
  // A new AfmFontSrv for the font name; the caller owns it.  The process ends
  // when neither the font nor the Helvetica-Bold fallback can be read.
  std::unique_ptr<FontSrv> createFontServer(const char *fontName) override;
  // Has no caller; answers 0.
  virtual int reserved5();
  // Ends the process through fatalError with "No expressg file specified".
  [[noreturn]] virtual void noDesign();
  // The converter's default output suffix.
  virtual const char *outputExtension() = 0;
};
