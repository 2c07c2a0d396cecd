/*
 * Supplies fonts measured from AFM files and turns a missing diagram name into a fatal error.
 */
#include "printing/printerGUI.h"

#include "diagram/AfmFontSrv.h"
#include "diagram/DiagramHelpers.h"

std::unique_ptr<FontSrv> printerGUI::createFontServer(const char *fontName) {
  return std::make_unique<AfmFontSrv>(fontName);
}

int printerGUI::reserved5() { return 0; }

void printerGUI::noDesign() { fatalError("No expressg file specified"); }
