// lumenar: the interactive EXPRESS-G diagram editor.
#include "editor/XawGUI.h"

int main(int argc, char **argv) { lumenarMain(argc, argv); }
