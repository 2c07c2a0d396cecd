#include "printing/printerGUI.h"

#include <cstdio>
#include <cstring>

#include "diagram/AfmFontSrv.h"
#include "diagram/DiagramHelpers.h"

// A converter has no dialog to show a message in: it shares standard error
// with the library's own messages, and one written without a line end would
// run into the next.
void printerGUI::message(const char *text) {
  if (!text) return;
  std::fputs(text, stderr);
  size_t length = std::strlen(text);
  if (length == 0 || text[length - 1] != '\n') std::fputc('\n', stderr);
}

std::unique_ptr<FontSrv> printerGUI::createFontServer(const char *fontName) {
  return std::make_unique<AfmFontSrv>(fontName);
}

int printerGUI::reserved5() { return 0; }

void printerGUI::noDesign() { fatalError("No expressg file specified"); }
