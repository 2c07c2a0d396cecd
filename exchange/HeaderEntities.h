// The header objects a design makes for itself before it is saved: the
// factories behind VellDesignHooks::newFileDescription and newFileName.
// The classes themselves are generated from exchange/header_section_schema.def
// (include "header_section_schema/header_section_schema.h").
#pragma once

class VellDesignSection;
class VellObject;

// A new file_description in `section` (null: outside any design) with an
// empty description list and the implementation level "1".
VellObject *newHeaderFileDescription(VellDesignSection *section);

// A new file_name in `section` (null: outside any design) with the given
// name and time stamp (null stays null), empty author and organization
// lists, the preprocessor version "KORVANT v7" and empty originating system
// and authorisation texts.
VellObject *newHeaderFileName(VellDesignSection *section, const char *name, const char *timeStamp);
