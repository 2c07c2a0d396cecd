// psGUI is the GUI of pagewright, the PostScript converter.
#pragma once

#include "printing/printerGUI.h"

class psGUI : public printerGUI {
 public:
  const char *outputExtension() override { return "-dgx.ps"; }
};
