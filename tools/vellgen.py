#!/usr/bin/env python3
"""Expands one schema table into the C++ of that schema's persistent classes.

    vellgen.py <table.def> <output-dir> [<relative-name-of-table>]

writes <output-dir>/<schema>/<schema>.h and <output-dir>/<schema>/<schema>.cpp,
where <schema> is the table's file name without ".def" (it must equal the
schema name the table declares).  Files are rewritten only when their text
changes, so that an edit that changes nothing rebuilds nothing.

Table format: one directive per line; "#" starts a comment; blank lines are
ignored.  Directives, in the order the registry is to see the classes:

  schema <name>                 the schema name the classes register under
  family <C++ expression>       the registry rank of the schema's family
  include <path>                a header the generated header includes
  external <Class> <path>       a class of another table or library part,
                                with the header that defines it
  enum <Name> <A>=<0> <B>=<1>   an enumeration type and its enumerators
  list <ListClass> <Element> [runtime]
                                a typed list of an entity (runtime: of raw
                                pointers, for lists that are never stored)
  class <Name> <Supertype>      a class; the lines below it up to the next
                                class, enum or list belong to it:
    attr <name> <type> [as <method>]
                                a persistent attribute, in layout order; the
                                method name replaces the attribute name where
                                that is a reserved word
    transient <name> <C++ type> [= <initialiser>]
                                a member that is never registered or stored;
                                both constructors initialise it alike
    decl <C++ declaration>      a member declaration copied into the class
                                (bodies live in hand-written files)
    init <C++ statement>        a class-specific last step of both constructors
    destructor external         the destructor's body is hand-written

Attribute types: INTEGER, REAL, STRING, BOOLEAN, the name of an enum of the
table, LIST OF STRING, LIST OF <Class>, ListOfVellObject,
DictionaryOfVellObject, or a class name (a reference).

Standard library only: the build needs nothing but a Python 3 interpreter.
"""

import os
import re
import sys

IDENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
CPP_KEYWORDS = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break",
    "case", "catch", "char", "class", "compl", "const", "constexpr", "const_cast", "continue",
    "decltype", "default", "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit",
    "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long",
    "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or",
    "or_eq", "private", "protected", "public", "register", "reinterpret_cast", "return", "short",
    "signed", "sizeof", "static", "static_assert", "static_cast", "struct", "switch", "template",
    "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename", "union",
    "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq",
}
# Members of VellObject and VellStructure that an accessor must not hide.
BASE_MEMBERS = {
    "mostDerived", "typePtr", "getAttribute", "size", "capacity", "recordSize", "count",
    "display", "isEqual", "visitReferences", "activate", "data", "slotAddress", "slotType",
    "getValue", "putValue", "className", "domain", "design", "section", "extent",
    "isPersistent", "oid", "setOid", "isa", "isKindOf", "attributes", "markModified",
    "storeReference", "resolveSlot", "classHandle", "prototype", "newInstance", "cast",
    "describe", "handle",
}


class TableError(Exception):
    pass


class Attribute:
    def __init__(self, name, kind, target, method, line):
        self.name = name        # registered name
        self.kind = kind        # int real string boolean enum ref list dict
        self.target = target    # enum name, referenced class or list class
        self.method = method    # accessor name
        self.slot = method + "_"
        self.line = line


class Klass:
    def __init__(self, name, super_name, line):
        self.name = name
        self.super_name = super_name
        self.line = line
        self.attrs = []
        self.transients = []    # (name, type, initialiser or None)
        self.decls = []
        self.inits = []
        self.external_destructor = False
        self.parent = None      # Klass, or None for a root (super VellStructure)


class Table:
    def __init__(self, path):
        self.path = path
        self.schema = None
        self.family = None
        self.includes = []
        self.externals = {}     # class -> header
        self.enums = {}         # name -> [(enumerator, value)]
        self.lists = {}         # list class -> element class
        self.runtime_lists = set()  # lists of raw pointers, never stored in a file
        self.classes = {}
        self.order = []         # ("class"|"enum"|"list", name) in table order


def fail(path, line, message):
    raise TableError("%s:%d: %s" % (path, line, message))


def need_ident(path, line, text, what):
    if not IDENT.match(text):
        fail(path, line, "%s '%s' is not an identifier" % (what, text))
    return text


def parse(path):
    table = Table(path)
    current = None
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, raw in enumerate(lines, 1):
        # A declaration is taken whole; elsewhere "#" starts a comment.
        text = raw.strip()
        if text.split(None, 1)[:1] != ["decl"]:
            text = text.split("#", 1)[0].strip()
        if not text:
            continue
        word, rest = (text.split(None, 1) + [""])[:2]
        rest = rest.strip()
        args = rest.split()
        if word == "schema":
            if len(args) != 1 or table.schema:
                fail(path, number, "one 'schema <name>' line expected")
            table.schema = need_ident(path, number, args[0], "schema name")
        elif word == "family":
            if not rest:
                fail(path, number, "'family' needs a rank")
            table.family = rest
        elif word == "include":
            if len(args) != 1:
                fail(path, number, "'include <path>' expected")
            table.includes.append(args[0])
        elif word == "external":
            if len(args) != 2:
                fail(path, number, "'external <Class> <header>' expected")
            table.externals[need_ident(path, number, args[0], "class")] = args[1]
        elif word == "enum":
            current = None
            if len(args) < 2:
                fail(path, number, "'enum <Name> <A>=<value> ...' expected")
            name = need_ident(path, number, args[0], "enumeration")
            values = []
            for item in args[1:]:
                label, eq, value = item.partition("=")
                if not eq or not re.match(r"^-?[0-9]+$", value):
                    fail(path, number, "enumerator '%s' needs '=<value>'" % item)
                values.append((need_ident(path, number, label, "enumerator"), int(value)))
            if [v for _, v in values] != sorted(v for _, v in values):
                fail(path, number, "enumerators of '%s' must be in value order" % name)
            table.enums[name] = values
            table.order.append(("enum", name, number))
        elif word == "list":
            current = None
            if len(args) not in (2, 3) or (len(args) == 3 and args[2] != "runtime"):
                fail(path, number, "'list <ListClass> <Element> [runtime]' expected")
            table.lists[need_ident(path, number, args[0], "list class")] = need_ident(
                path, number, args[1], "element class")
            if len(args) == 3:
                table.runtime_lists.add(args[0])
            table.order.append(("list", args[0], number))
        elif word == "class":
            if len(args) != 2:
                fail(path, number, "'class <Name> <Supertype>' expected")
            name = need_ident(path, number, args[0], "class")
            if name in table.classes:
                fail(path, number, "class '%s' given twice" % name)
            current = Klass(name, need_ident(path, number, args[1], "supertype"), number)
            table.classes[name] = current
            table.order.append(("class", name, number))
        elif word in ("attr", "transient", "decl", "init", "destructor"):
            if current is None:
                fail(path, number, "'%s' outside a class" % word)
            if word == "attr":
                parse_attribute(table, current, args, number)
            elif word == "transient":
                declaration, eq, initialiser = rest.partition("=")
                parts = declaration.split(None, 1)
                if len(parts) != 2:
                    fail(path, number, "'transient <name> <C++ type> [= <init>]' expected")
                current.transients.append((need_ident(path, number, parts[0], "member"),
                                           parts[1].strip(),
                                           initialiser.strip() if eq else None))
            elif word == "decl":
                if not rest:
                    fail(path, number, "'decl' needs a declaration")
                current.decls.append(rest)
            elif word == "init":
                current.inits.append(rest.rstrip(";"))
            else:
                if args != ["external"]:
                    fail(path, number, "'destructor external' expected")
                current.external_destructor = True
        else:
            fail(path, number, "unknown directive '%s'" % word)
    check(table)
    return table


def parse_attribute(table, klass, args, number):
    path = table.path
    method = None
    if len(args) >= 3 and args[-2] == "as":
        method = need_ident(path, number, args[-1], "method")
        args = args[:-2]
    if len(args) < 2:
        fail(path, number, "'attr <name> <type> [as <method>]' expected")
    name = need_ident(path, number, args[0], "attribute")
    words = args[1:]
    if len(words) == 3 and words[0] == "LIST" and words[1] == "OF":
        element = words[2]
        if element == "STRING":
            kind, target = "list", "ListOfString"
        else:
            kind, target = "list", "ListOf" + need_ident(path, number, element, "element")
    elif len(words) != 1:
        fail(path, number, "unknown attribute type '%s'" % " ".join(words))
    else:
        word = words[0]
        simple = {"INTEGER": "int", "REAL": "real", "STRING": "string", "BOOLEAN": "boolean"}
        if word in simple:
            kind, target = simple[word], None
        elif word in ("ListOfVellObject",):
            kind, target = "list", word
        elif word == "DictionaryOfVellObject":
            kind, target = "dict", word
        elif word in table.enums:
            kind, target = "enum", word
        else:
            kind, target = "ref", need_ident(path, number, word, "type")
    method = method or name
    if method in CPP_KEYWORDS:
        fail(path, number, "attribute '%s' is a reserved word: give 'as <method>'" % name)
    if method in BASE_MEMBERS:
        fail(path, number, "accessor '%s' would hide a member of VellObject" % method)
    if any(a.name == name for a in klass.attrs):
        fail(path, number, "attribute '%s' given twice" % name)
    klass.attrs.append(Attribute(name, kind, target, method, number))


LIBRARY_LISTS = {"ListOfString", "ListOfVellObject"}
LIBRARY_CLASSES = {"VellObject": "vellObjectType", "VellStructure": "vellStructureType"}


def check(table):
    path = table.path
    if not table.schema:
        fail(path, 1, "no 'schema' line")
    if not table.family:
        fail(path, 1, "no 'family' line")
    known = set(table.classes) | set(table.externals) | set(LIBRARY_CLASSES)
    for name, element in table.lists.items():
        if element not in known:
            fail(path, 1, "list '%s' of unknown class '%s'" % (name, element))
    seen = set()
    for kind, name, number in table.order:
        if kind == "class":
            klass = table.classes[name]
            if klass.super_name != "VellStructure":
                if klass.super_name not in table.classes:
                    fail(path, number, "supertype '%s' is not a class of this table"
                         % klass.super_name)
                if klass.super_name not in seen:
                    fail(path, number, "supertype '%s' must come before '%s'"
                         % (klass.super_name, name))
                klass.parent = table.classes[klass.super_name]
            seen.add(name)
    for klass in table.classes.values():
        methods = {}
        for c in chain(klass):
            for a in c.attrs:
                if a.method in methods and c is klass:
                    fail(path, a.line, "accessor '%s' already given by '%s'"
                         % (a.method, methods[a.method]))
                methods[a.method] = c.name
        for a in klass.attrs:
            if a.kind == "ref" and a.target not in known:
                fail(path, a.line, "attribute '%s' refers to unknown class '%s'"
                     % (a.name, a.target))
            if a.kind == "list" and a.target not in LIBRARY_LISTS | set(table.lists) | set(
                    table.externals):
                fail(path, a.line, "no list class '%s': add 'list %s <Element>'"
                     % (a.target, a.target))


def definition_order(table):
    """The table's items in an order C++ can define them in: a class after its
    supertype and after the lists it embeds, a list after its element class.
    Registration keeps the table order; only the header follows this one."""
    items = {(kind, name): number for kind, name, number in table.order}
    done, active, out = set(), set(), []

    def visit(kind, name):
        key = (kind, name)
        if key in done or key not in items:
            return
        if key in active:
            fail(table.path, items[key], "'%s' needs itself to be defined first" % name)
        active.add(key)
        if kind == "class":
            klass = table.classes[name]
            if klass.parent:
                visit("class", klass.parent.name)
            for _, ctype, _ in klass.transients:
                for word in re.findall(r"[A-Za-z_][A-Za-z0-9_]*", ctype):
                    if word in table.lists and "*" not in ctype:
                        visit("list", word)
        elif kind == "list":
            visit("class", table.lists[name])
        active.discard(key)
        done.add(key)
        out.append((kind, name, items[key]))

    for kind, name, _ in table.order:
        visit(kind, name)
    return out


def chain(klass):
    """The classes from the root down to `klass`."""
    out = []
    while klass:
        out.append(klass)
        klass = klass.parent
    return list(reversed(out))


def layout(klass):
    return [a for c in chain(klass) for a in c.attrs]


def member_type(table, a):
    return {
        "int": "int32_t", "real": "double", "string": "const char *",
        "boolean": "VellBoolean", "enum": "int32_t",
    }.get(a.kind) or a.target + " *"


def argument_type(table, a):
    return {
        "int": "int32_t", "real": "double", "string": "const char *",
        "boolean": "int", "enum": "int32_t",
    }.get(a.kind) or a.target + " *"


def initial_value(a):
    return {"int": "0", "real": "0.0", "string": "nullptr", "boolean": "0",
            "enum": "-1"}.get(a.kind, "nullptr")


def type_handle(table, a):
    if a.kind == "int":
        return "&vellIntType"
    if a.kind == "real":
        return "&vellDoubleType"
    if a.kind == "string":
        return "&vellStringType"
    if a.kind == "boolean":
        return "&vellBooleanType"
    if a.kind == "enum":
        return "&%sHandle" % a.target
    if a.target in LIBRARY_CLASSES:
        return "&" + LIBRARY_CLASSES[a.target]
    return "&%s::classHandle" % a.target


def camel(schema):
    return "".join(part[:1].upper() + part[1:] for part in schema.split("_") if part)


def generate_header(table, table_name):
    s = table.schema
    out = []
    w = out.append
    w("// Generated by tools/vellgen.py from %s: do not edit." % table_name)
    w("//")
    w('// The persistent classes of schema "%s":' % s)
    w("// one per entity of the table, with their enumerations and typed lists.")
    w("// Every class keeps its attributes in layout order (inherited ones first),")
    w("// reads and writes each through an inline pair named after it, and is made")
    w("// inside a design by its allocation forms.")
    w("// A write marks the design modified and copies texts into the")
    w("// design's storage; a read of a reference resolves the unresolved marker")
    w("// first and answers null when it cannot; a read of a list makes an empty")
    w("// list in the object's own design on first use.")
    w("#pragma once")
    w("")
    w("#include <cstddef>")
    w("#include <cstdint>")
    w("")
    includes = ["core/VellCollections.h", "core/VellDictionaries.h", "core/VellMarker.h",
                "core/VellPlacement.h", "core/VellStructure.h", "core/VellType.h",
                "core/VellValueTypes.h"]
    for inc in table.includes + sorted(set(table.externals.values())):
        if inc not in includes:
            includes.append(inc)
    for inc in includes:
        w('#include "%s"' % inc)
    w("")
    for kind, name, _ in table.order:
        if kind == "class":
            w("class %s;" % name)
        elif kind == "list":
            w("class %s;" % name)
    w("")
    w("// Registers every class, enumeration and list of the schema in table")
    w("// order.  Runs as the schema's family of the process-wide registry.")
    w("void register%sClasses(VellTypeRegistry &registry);" % camel(s))
    for kind, name, _ in definition_order(table):
        w("")
        if kind == "enum":
            emit_enum_declaration(table, name, w)
        elif kind == "list":
            element = table.lists[name]
            handle = ("&%s::handle" % element if element not in LIBRARY_CLASSES
                      else "&vell%sElementHandle" % element[4:])
            w("// A typed list of %s objects (registered under its class name, schema" % element)
            w("// that of its element).")
            if name in table.runtime_lists:
                base = "VellRuntimeList<%s, %s>" % (name, element)
            else:
                base = "VellTypedList<%s, %s, %s>" % (name, element, handle)
            w("class %s final : public %s {" % (name, base))
            w(" public:")
            w("  using VellObjectCollection::VellObjectCollection;")
            w("};")
        else:
            emit_class(table, table.classes[name], w)
    # The inline accessors come last: a list read constructs its list class,
    # which must be complete.
    for kind, name, _ in table.order:
        if kind == "class":
            emit_accessors(table, table.classes[name], w)
    return "\n".join(out) + "\n"


def emit_enum_declaration(table, name, w):
    w('// The enumeration %s of schema "%s"; an unset value is -1.' % (name, table.schema))
    w("enum %s : int32_t {" % name)
    for label, value in table.enums[name]:
        w("  %s = %d," % (label, value))
    w("};")
    w("extern VellTypePtr %sHandle;" % name)
    w("// Marks the object's design modified, then stores the value.")
    w("void store%s(VellObject *object, int32_t *slot, int32_t value);" % name)


def emit_class(table, k, w):
    base = k.super_name
    w('// Entity %s of schema "%s".' % (k.name, table.schema))
    w("class %s : public %s {" % (k.name, base))
    w(" public:")
    w("  // The class's registry handle and its prototype (made at registration).")
    w("  static VellTypePtr classHandle;")
    w("  static %s *prototype;" % k.name)
    w("  static VellTypePtr *handle() { return &classHandle; }")
    w("")
    w("  // Every attribute as a fresh object holds it; marks nothing modified.")
    if k.inits:
        w("  %s() { %s; }" % (k.name, "; ".join(k.inits)))
    else:
        w("  %s() = default;" % k.name)
    attrs = layout(k)
    if attrs:
        w("  // Stores every attribute, inherited ones first, marking the design")
        w("  // modified; texts are copied into the design, references kept as given.")
        params = [cpp_prefix(argument_type(table, a)) + a.method for a in attrs]
        w(signature(("explicit " if len(attrs) == 1 else "") + k.name, params, ";", "  "))
    if k.external_destructor:
        w("  ~%s() override;" % k.name)
    else:
        w("  ~%s() override = default;" % k.name)
    w("")
    w("  void *mostDerived() override { return this; }")
    w("  VellTypePtr *typePtr() override { return &classHandle; }")
    w("")
    if k.attrs:
        w("  // Attributes.")
    for a in k.attrs:
        w("  inline %s%s();" % (cpp_prefix(member_type(table, a)), a.method))
        w("  inline void %s(%svalue);" % (a.method, cpp_prefix(argument_type(table, a))))
    if k.decls:
        w("")
        for d in k.decls:
            w("  " + d)
    w("")
    w("  // Allocation: placed in a section (for a domain), in a design's default")
    w("  // data section, or on the heap outside any design.")
    w("  static void *operator new(size_t size, VellDesignSection *section, VellDomain *domain) {")
    w("    return newInSection(size, section, domain, &classHandle);")
    w("  }")
    w("  static void *operator new(size_t size, VellDesignSection *section) {")
    w("    return newInSection(size, section, nullptr, &classHandle);")
    w("  }")
    w("  static void *operator new(size_t size, VellDesign *design) {")
    w("    return newInDesign(size, design, nullptr, &classHandle);")
    w("  }")
    w("  static void *operator new(size_t size) { return ::operator new(size); }")
    w("  static void operator delete(void *memory) { ::operator delete(memory); }")
    w("  static void operator delete(void *memory, VellDesignSection *, VellDomain *) {")
    w("    ::operator delete(memory);")
    w("  }")
    w("  static void operator delete(void *memory, VellDesignSection *) {")
    w("    ::operator delete(memory);")
    w("  }")
    w("  static void operator delete(void *memory, VellDesign *) { ::operator delete(memory); }")
    w("")
    w("  // Registry callbacks: a default-constructed instance placed in the")
    w("  // section, the VellObject part, the type description.")
    w("  static VellObject *newInstance(VellDesignSection *section, VellDomain *domain, int);")
    w("  static VellObject *cast(void *object);")
    w("  static VellType *describe(VellTypePtr *handle);")
    if k.attrs or k.transients:
        w("")
        w(" protected:")
    for a in k.attrs:
        w("  %s%s = %s;" % (cpp_prefix(member_type(table, a)), a.slot, initial_value(a)))
    for name, ctype, init in k.transients:
        w("  %s %s{%s};" % (ctype, name, init or ""))
    w("};")


def signature(head, params, tail, indent=""):
    """`head(params)tail`, with the parameters wrapped under the first one
    when the line would pass 100 columns."""
    line = "%s%s(%s)%s" % (indent, head, ", ".join(params), tail)
    if len(line) <= 100 or not params:
        return line
    lead = "%s%s(" % (indent, head)
    lines, current = [], lead
    for i, param in enumerate(params):
        piece = param + (", " if i + 1 < len(params) else ")" + tail)
        if current != lead and current.strip() and len(current + piece.rstrip()) > 100:
            lines.append(current.rstrip())
            current = " " * len(lead)
        current += piece
    lines.append(current)
    return "\n".join(lines)


def cpp_prefix(ctype):
    """`ctype` followed by what separates it from a name."""
    return ctype if ctype.endswith("*") else ctype + " "


def emit_accessors(table, k, w):
    if not k.attrs and not layout(k):
        return
    for a in k.attrs:
        mt = member_type(table, a)
        w("")
        w("inline %s%s::%s() {" % (cpp_prefix(mt), k.name, a.method))
        if a.kind == "list":
            w("  if (!%s) {" % a.slot)
            w("    // The list is made on first use, in this object's own design.")
            w("    %s = new (design()) %s(0u);" % (a.slot, a.target))
            w("    markModified();")
            w("  }")
        if a.kind in ("ref", "list", "dict"):
            w("  if (vellIsUnresolved(%s) && !resolveSlot(&%s)) {" % (a.slot, a.slot))
            w("    return nullptr;")
            w("  }")
        w("  return %s;" % a.slot)
        w("}")
        at = argument_type(table, a)
        w("inline void %s::%s(%svalue) {" % (k.name, a.method, cpp_prefix(at)))
        if a.kind == "string":
            w("  storeString(this, &%s, value);" % a.slot)
        elif a.kind == "boolean":
            w("  storeValue(this, &%s, static_cast<VellBoolean>(static_cast<uint8_t>(value)));"
              % a.slot)
        elif a.kind == "enum":
            w("  store%s(this, &%s, value);" % (a.target, a.slot))
        elif a.kind in ("int", "real"):
            w("  storeValue(this, &%s, value);" % a.slot)
        else:
            w("  storeReference(&%s, value);" % a.slot)
        w("}")


def generate_source(table, table_name):
    s = table.schema
    out = []
    w = out.append
    w("// Generated by tools/vellgen.py from %s: do not edit." % table_name)
    w('#include "%s/%s.h"' % (s, s))
    w("")
    w("#include <new>")
    w("")
    for kind, name, _ in table.order:
        if kind == "enum":
            emit_enum_definition(table, name, w)
        elif kind == "class":
            emit_class_definition(table, table.classes[name], w)
    w("void register%sClasses(VellTypeRegistry &registry) {" % camel(s))
    w("  // Prototypes live as long as the registry's types.")
    for kind, name, _ in table.order:
        if kind == "enum":
            w('  registry.registerPrimitiveType(&%sHandle, "%s", 4, &describe%s, nullptr);'
              % (name, name, name))
        elif kind == "list":
            w('  registerCollection<%s>(registry, "%s");' % (name, name))
        else:
            w("  if (!%s::prototype) %s::prototype = new %s();" % (name, name, name))
            w(signature("registry.registerType", [
                "&%s::classHandle" % name, '"%s"' % name, "int(sizeof(%s))" % name,
                "%s::prototype" % name, "&%s::newInstance" % name, "&%s::describe" % name,
                "&%s::cast" % name], ";", "  "))
    w("}")
    w("")
    w("namespace {")
    w("")
    w("[[maybe_unused]] const bool registered =")
    w(signature("VellTypeRegistry::global().addFamily",
                [table.family, "register%sClasses" % camel(s)], ";", "    "))
    w("")
    w("}  // namespace")
    return "\n".join(out) + "\n"


def emit_enum_definition(table, name, w):
    w("VellTypePtr %sHandle;" % name)
    w("")
    w("void store%s(VellObject *object, int32_t *slot, int32_t value) {" % name)
    w("  if (object) object->markModified();")
    w("  *slot = value;")
    w("}")
    w("")
    w("static VellType *describe%s(VellTypePtr *handle) {" % name)
    w("  VellType *type = resolveTypePtr(handle);")
    w("  type->addSuper(handle, &vellEnumType, 0);")
    w("  type->addImmediateSuper(&vellEnumType);")
    w('  type->setSchemaName("%s");' % table.schema)
    for label, value in table.enums[name]:
        w('  type->addEnumerator("%s", %d);' % (label, value))
    w("  return type;")
    w("}")
    w("")


def emit_class_definition(table, k, w):
    n = k.name
    w("// ---- %s ----" % n)
    w("")
    w("VellTypePtr %s::classHandle;" % n)
    w("%s *%s::prototype = nullptr;" % (n, n))
    w("")
    attrs = layout(k)
    if attrs:
        params = [cpp_prefix(argument_type(table, a)) + a.method for a in attrs]
        w(signature("%s::%s" % (n, n), params, " {"))
        w("  // The base's default constructor has run: every attribute holds its")
        w("  // initial value, so each store below is the attribute's own write.")
        for a in attrs:
            w("  this->%s(%s);" % (a.method, a.method))
        for step in k.inits:
            w("  %s;" % step)
        w("}")
        w("")
    w("VellObject *%s::newInstance(VellDesignSection *section, VellDomain *domain, int) {" % n)
    w("  void *memory = newInSection(sizeof(%s), section, domain, &classHandle);" % n)
    w("  if (!memory) return nullptr;")
    w("  return ::new (memory) %s();" % n)
    w("}")
    w("")
    w("VellObject *%s::cast(void *object) {" % n)
    w("  return static_cast<VellObject *>(static_cast<%s *>(object));" % n)
    w("}")
    w("")
    w("VellType *%s::describe(VellTypePtr *handle) {" % n)
    w("  VellType *type = resolveTypePtr(handle);")
    w("  type->addSuper(handle, &vellObjectType, 0);")
    w("  type->addSuper(handle, &vellStructureType, 0);")
    for c in chain(k):
        w("  type->addSuper(handle, &%s::classHandle, 0);" % c.name)
    w('  type->setSchemaName("%s");' % table.schema)
    parent = "&vellStructureType" if k.parent is None else "&%s::classHandle" % k.parent.name
    w("  type->addImmediateSuper(%s);" % parent)
    for a in k.attrs:
        w(signature("type->addAttribute", [type_handle(table, a), '"%s"' % a.name,
                                            "&prototype->" + a.slot], ";", "  "))
    w("  return type;")
    w("}")
    w("")


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    if len(argv) not in (3, 4):
        sys.stderr.write("usage: vellgen.py <table.def> <output-dir> [<table-name>]\n")
        return 2
    table_path, out_dir = argv[1], argv[2]
    table_name = argv[3] if len(argv) == 4 else os.path.basename(table_path)
    try:
        table = parse(table_path)
        stem = os.path.splitext(os.path.basename(table_path))[0]
        if stem != table.schema:
            raise TableError("%s:1: the table of schema '%s' must be named %s.def"
                             % (table_path, table.schema, table.schema))
        directory = os.path.join(out_dir, table.schema)
        os.makedirs(directory, exist_ok=True)
        write_if_changed(os.path.join(directory, table.schema + ".h"),
                         generate_header(table, table_name))
        write_if_changed(os.path.join(directory, table.schema + ".cpp"),
                         generate_source(table, table_name))
    except (TableError, OSError) as error:
        sys.stderr.write("vellgen: %s\n" % error)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
