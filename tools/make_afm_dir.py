#!/usr/bin/env python3
"""Builds the font-metrics directory of an installation root.

The diagram library finds an AFM file by the font's own PostScript name,
with no extension.  This copies the metric-compatible URW base-35 files
(Debian's fonts-urw-base35) under the 35 standard PostScript font names and
sets their FontName, FullName, FamilyName and Weight lines to the standard
names.  Usage: make_afm_dir.py <urw-afm-directory> <output-directory>
"""
import os
import sys

# standard name, URW file, FullName, FamilyName, Weight
FONTS = [
    ("AvantGarde-Book", "URWGothic-Book", "ITC Avant Garde Gothic Book", "ITC Avant Garde Gothic", "Book"),
    ("AvantGarde-BookOblique", "URWGothic-BookOblique", "ITC Avant Garde Gothic Book Oblique",
     "ITC Avant Garde Gothic", "Book"),
    ("AvantGarde-Demi", "URWGothic-Demi", "ITC Avant Garde Gothic Demi", "ITC Avant Garde Gothic", "Demi"),
    ("AvantGarde-DemiOblique", "URWGothic-DemiOblique", "ITC Avant Garde Gothic Demi Oblique",
     "ITC Avant Garde Gothic", "Demi"),
    ("Bookman-Demi", "URWBookman-Demi", "ITC Bookman Demi", "ITC Bookman", "Demi"),
    ("Bookman-DemiItalic", "URWBookman-DemiItalic", "ITC Bookman Demi Italic", "ITC Bookman", "Demi"),
    ("Bookman-Light", "URWBookman-Light", "ITC Bookman Light", "ITC Bookman", "Light"),
    ("Bookman-LightItalic", "URWBookman-LightItalic", "ITC Bookman Light Italic", "ITC Bookman", "Light"),
    ("Courier", "NimbusMonoPS-Regular", "Courier", "Courier", "Medium"),
    ("Courier-Bold", "NimbusMonoPS-Bold", "Courier Bold", "Courier", "Bold"),
    ("Courier-BoldOblique", "NimbusMonoPS-BoldItalic", "Courier Bold Oblique", "Courier", "Bold"),
    ("Courier-Oblique", "NimbusMonoPS-Italic", "Courier Oblique", "Courier", "Medium"),
    ("Helvetica", "NimbusSans-Regular", "Helvetica", "Helvetica", "Medium"),
    ("Helvetica-Bold", "NimbusSans-Bold", "Helvetica Bold", "Helvetica", "Bold"),
    ("Helvetica-BoldOblique", "NimbusSans-BoldItalic", "Helvetica Bold Oblique", "Helvetica", "Bold"),
    ("Helvetica-Narrow", "NimbusSansNarrow-Regular", "Helvetica Narrow", "Helvetica", "Medium"),
    ("Helvetica-Narrow-Bold", "NimbusSansNarrow-Bold", "Helvetica Narrow Bold", "Helvetica", "Bold"),
    ("Helvetica-Narrow-BoldOblique", "NimbusSansNarrow-BoldOblique", "Helvetica Narrow Bold Oblique",
     "Helvetica", "Bold"),
    ("Helvetica-Narrow-Oblique", "NimbusSansNarrow-Oblique", "Helvetica Narrow Oblique", "Helvetica",
     "Medium"),
    ("Helvetica-Oblique", "NimbusSans-Italic", "Helvetica Oblique", "Helvetica", "Medium"),
    ("NewCenturySchlbk-Bold", "C059-Bold", "New Century Schoolbook Bold", "New Century Schoolbook", "Bold"),
    ("NewCenturySchlbk-BoldItalic", "C059-BdIta", "New Century Schoolbook Bold Italic",
     "New Century Schoolbook", "Bold"),
    ("NewCenturySchlbk-Italic", "C059-Italic", "New Century Schoolbook Italic", "New Century Schoolbook",
     "Medium"),
    ("NewCenturySchlbk-Roman", "C059-Roman", "New Century Schoolbook Roman", "New Century Schoolbook",
     "Roman"),
    ("Palatino-Bold", "P052-Bold", "Palatino Bold", "Palatino", "Bold"),
    ("Palatino-BoldItalic", "P052-BoldItalic", "Palatino Bold Italic", "Palatino", "Bold"),
    ("Palatino-Italic", "P052-Italic", "Palatino Italic", "Palatino", "Medium"),
    ("Palatino-Roman", "P052-Roman", "Palatino Roman", "Palatino", "Roman"),
    ("Symbol", "StandardSymbolsPS", "Symbol", "Symbol", "Medium"),
    ("Times-Bold", "NimbusRoman-Bold", "Times Bold", "Times", "Bold"),
    ("Times-BoldItalic", "NimbusRoman-BoldItalic", "Times Bold Italic", "Times", "Bold"),
    ("Times-Italic", "NimbusRoman-Italic", "Times Italic", "Times", "Medium"),
    ("Times-Roman", "NimbusRoman-Regular", "Times Roman", "Times", "Roman"),
    ("ZapfChancery-MediumItalic", "Z003-MediumItalic", "ITC Zapf Chancery Medium Italic",
     "ITC Zapf Chancery", "Medium"),
    ("ZapfDingbats", "D050000L", "ITC Zapf Dingbats", "ITC Zapf Dingbats", "Medium"),
]


def convert(text, name, full, family, weight):
    wanted = {"FontName": name, "FullName": full, "FamilyName": family, "Weight": weight}
    out = []
    for line in text.splitlines(keepends=True):
        key = line.split(" ", 1)[0].rstrip("\r\n")
        if key in wanted:
            ending = "\r\n" if line.endswith("\r\n") else "\n"
            line = "%s %s%s" % (key, wanted.pop(key), ending)
        out.append(line)
    if wanted:
        raise ValueError("%s: no %s line" % (name, ", ".join(sorted(wanted))))
    return "".join(out)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: make_afm_dir.py <urw-afm-directory> <output-directory>\n")
        return 2
    source, target = argv[1], argv[2]
    os.makedirs(target, exist_ok=True)
    for name, urw, full, family, weight in FONTS:
        path = os.path.join(source, urw + ".afm")
        try:
            with open(path, encoding="latin-1") as f:
                text = f.read()
        except OSError as e:
            sys.stderr.write("make_afm_dir.py: %s\n" % e)
            return 1
        result = convert(text, name, full, family, weight)
        temporary = os.path.join(target, name + ".tmp")
        with open(temporary, "w", encoding="latin-1", newline="") as f:
            f.write(result)
        os.replace(temporary, os.path.join(target, name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
