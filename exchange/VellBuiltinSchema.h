// Two pieces of set-up beside the design server.
//
// The built-in schema design "lintel3_0" holds the domains of the library's
// own classes (value types, aggregates, the object-model classes) and alias
// names for the common ones ("BOOL", "VellReal" ...).  The server makes it at
// start-up; it is locked and never saved.
//
// The integrated-model list lets ISO 10303-21 files name an application
// protocol that is interpreted through several integrated-resource schemas:
// the design "iso_ap_list" (in $VELL_AP_PATH) lists both, and using it binds
// the listed schemas and makes the exchange-file reader and writer use the
// protocol names.  Nothing turns it on by itself.
#pragma once

#include <string>

class VellDesign;
class VellServer;

// Makes the built-in schema design and gives it to the server (again, when
// it exists already: it is only re-entered under "lintel3_0").
void createBuiltinSchema(VellServer *server);

// One integrated-model record: the name of an application protocol.
struct VellIntegratedModel {
  std::string name;
};

// Appends a record (records live for the process) and answers it.
VellIntegratedModel *addIntegratedModel(const char *name);
// The first record whose name equals `name` ignoring case, or null.
VellIntegratedModel *findIntegratedModel(const char *name);
// The record a design's data schema was set to by the FILE_SCHEMA hook, or
// null.
VellIntegratedModel *integratedModelOf(VellDesign *design);

// Reads "iso_ap_list" from $VELL_AP_PATH, records its protocols, binds its
// integrated-resource schemas and installs the FILE_SCHEMA hook.  0 on
// success; 1 (with a warning) on failure, the search path as it was.
int useIntegratedModels();

// The FILE_SCHEMA hook: a protocol name of the list (ignoring case) gives
// the design every listed schema and the protocol's record; any other name
// is bound as a schema by name.  Always 0.
int integratedSchemaHook(VellDesign *design, const char *name);

// What the exchange-file reader and writer consult: the installed FILE_SCHEMA
// hook (null: the reader's default binding), and whether the writer still
// uses its schema-name function.
using VellFileSchemaHook = int (*)(VellDesign *design, const char *name);
VellFileSchemaHook fileSchemaHook();
bool writerUsesSchemaNameFunction();

// Tests only: forgets the records, the lists and the installed hook.
void resetIntegratedModels();
