// The one step of the EXPRESS dictionary that is not boilerplate: a scope
// made by the program (not by a reader) starts with its own symbol table.
#include "core/VellDesign.h"
#include "exchange/IORoot.h"
#include "express_parser/express_parser.h"

// A reader fills symbol_table from the file, and a scope outside any design
// (the prototype among them) has nowhere to put one.
void Class_Scope::makeSymbolTable() {
  VellDesign *where = design();
  if (!where || vellIsReading()) return;
  DictionaryOfVellObject *table = new (where) DictionaryOfVellObject();
  table->setCaseSensitive(false);
  markModified();
  symbol_table_ = table;
}
