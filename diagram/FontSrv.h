// FontSrv measures text in one font for the diagram library.  Every back end
// hands out an AfmFontSrv (see diagram/AfmFontSrv.h); the interface keeps the
// library independent of where the metrics come from.
#pragma once

class FontSrv {
 public:
  virtual ~FontSrv() = default;

  // Width of the text at the point size: the widest of its newline-separated
  // lines; 0 for a null text or one without characters.
  virtual double textWidth(const char *text, double size) = 0;
  // Height of the ink of every character of the text at the point size; 0 for
  // an empty text.
  virtual double textHeight(const char *text, double size) = 0;
  // Height of the font's bounding box at the point size.
  virtual double fontHeight(double size) = 0;
  // Texts from the font's header; never null (empty when the font has none).
  // They live as long as the server.
  virtual const char *familyName() = 0;
  virtual const char *weight() = 0;
  virtual const char *fullName() = 0;
  virtual const char *fontName() = 0;
};
