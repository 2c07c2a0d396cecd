// hpGUI is the GUI of penwright, the HP-GL/2 converter.
#pragma once

#include "printing/printerGUI.h"

class hpGUI : public printerGUI {
 public:
  const char *outputExtension() override { return ".hpgl"; }
};
