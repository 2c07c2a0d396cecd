#!/usr/bin/env python3
"""Checks of the table reader of vellgen.py: python3 tools/test_vellgen.py"""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vellgen  # noqa: E402

BASE = "schema s\nfamily 1\n"


def parse(text):
    with tempfile.NamedTemporaryFile("w", suffix=".def", delete=False) as f:
        f.write(text)
    try:
        return vellgen.parse(f.name)
    finally:
        os.unlink(f.name)


class TableReading(unittest.TestCase):
    def test_faults_name_their_line(self):
        cases = [
            (BASE + "class A VellStructure\n  attr x WHATEVER IT IS\n", ":4: unknown attribute"),
            (BASE + "class B Missing\n", ":3: supertype 'Missing' is not a class"),
            (BASE + "class A VellStructure\nclass C B\nclass B A\n", ":4: supertype 'B' must"),
            (BASE + "class A VellStructure\n  attr extern BOOLEAN\n", ":4: attribute 'extern'"),
            (BASE + "class A VellStructure\n  attr size INTEGER\n", ":4: accessor 'size'"),
            (BASE + "class A VellStructure\n  attr n LIST OF A\n", ":4: no list class 'ListOfA'"),
            (BASE + "class A VellStructure\n  attr r Nowhere\n", ":4: attribute 'r' refers"),
            (BASE + "class A VellStructure\nclass B A\n  attr x INTEGER\n  attr x REAL\n",
             ":6: attribute 'x' given twice"),
            (BASE + "enum E B=1 A=0\n", ":3: enumerators of 'E' must be in value order"),
            (BASE + "  attr x INTEGER\n", ":3: 'attr' outside a class"),
            ("family 1\nclass A VellStructure\n", ":1: no 'schema' line"),
        ]
        for text, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(vellgen.TableError) as caught:
                    parse(text)
                self.assertIn(message, str(caught.exception))

    def test_layout_runs_from_the_root_and_renames_reserved_words(self):
        table = parse(BASE + "enum SIDE TOP=0 LEFT=1\n"
                      "class A VellStructure\n  attr x REAL\n  attr extern BOOLEAN as externFlag\n"
                      "class B A\n  attr side SIDE\n  attr next A\n  attr all LIST OF A\n"
                      "list ListOfA A\n")
        b = table.classes["B"]
        self.assertEqual([(a.name, a.kind, a.method) for a in vellgen.layout(b)],
                         [("x", "real", "x"), ("extern", "boolean", "externFlag"),
                          ("side", "enum", "side"), ("next", "ref", "next"),
                          ("all", "list", "all")])
        self.assertEqual([k for k, _, _ in table.order], ["enum", "class", "class", "list"])

    def test_the_header_defines_embedded_lists_before_their_holder(self):
        table = parse(BASE + "class Box VellStructure\n  transient edges_ ListOfEdge\n"
                      "  transient owner_ Box *\nclass Edge VellStructure\n"
                      "list ListOfEdge Edge runtime\n")
        self.assertEqual([name for _, name, _ in vellgen.definition_order(table)],
                         ["Edge", "ListOfEdge", "Box"])
        self.assertEqual([name for _, name, _ in table.order], ["Box", "Edge", "ListOfEdge"])
        with self.assertRaises(vellgen.TableError) as caught:
            vellgen.definition_order(parse(BASE + "class A VellStructure\n"
                                           "  transient own_ ListOfA\nlist ListOfA A\n"))
        self.assertIn("'A' needs itself", str(caught.exception))


if __name__ == "__main__":
    unittest.main()
