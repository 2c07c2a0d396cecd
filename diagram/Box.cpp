// Boxes: geometry and hit tests, the text and frame of every kind, and the
// list of edge points that sit on a box's sides.
#include "diagram/Box.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "diagram/DiagramHelpers.h"
#include "express_parser/express_parser.h"

namespace {

// Spatial-grid cells are this many diagram units square.
constexpr double kCellSize = 200.0;
// Bounds reach this far beyond the frame, so that a thick or highlighted
// frame is repainted with the box.
constexpr double kBoundsMargin = 3.0;

int highestReference = 0;

std::string text(const char *value) { return value ? std::string(value) : std::string(); }

std::string symbolName(Class_Symbol *symbol) {
  return symbol ? text(symbol->symbol_name()) : std::string();
}

}  // namespace

int highestReferenceNumber() { return highestReference; }

void raiseHighestReferenceNumber(int number) {
  if (number > highestReference) highestReference = number;
}

// ---- Geometry, common to every kind ----

bool Box::contains(double x, double y) {
  return xloc() <= x && x <= xloc() + width() && yloc() <= y && y <= yloc() + height();
}

bool Box::insideRect(double x, double y, double w, double h) {
  const double left = xloc(), top = yloc(), right = xloc() + width(), bottom = yloc() + height();
  return pointInRect(left, top, x, y, w, h) && pointInRect(right, top, x, y, w, h) &&
         pointInRect(left, bottom, x, y, w, h) && pointInRect(right, bottom, x, y, w, h);
}

void Box::move(double dx, double dy) {
  xloc(xloc() + dx);
  yloc(yloc() + dy);
}

void Box::center(double &x, double &y) {
  x = xloc() + width() / 2;
  y = yloc() + height() / 2;
}

bool Box::bounds(double &x, double &y, double &w, double &h) {
  x = xloc() - kBoundsMargin;
  y = yloc() - kBoundsMargin;
  w = width() + 2 * kBoundsMargin;
  h = height() + 2 * kBoundsMargin;
  return true;
}

// One cell more to the left and above than the bounds touch: the end circles
// and labels of the lines leaving the box reach past its frame.
void Box::gridCells(ListOfInteger *columns, ListOfInteger *rows) {
  if (!columns || !rows) return;
  double x, y, w, h;
  bounds(x, y, w, h);
  const int firstColumn = floorToInt(x / kCellSize) - 1;
  const int lastColumn = floorToInt((x + w) / kCellSize);
  const int firstRow = floorToInt(y / kCellSize) - 1;
  const int lastRow = floorToInt((y + h) / kCellSize);
  for (int r = firstRow; r <= lastRow; ++r) {
    for (int c = firstColumn; c <= lastColumn; ++c) {
      columns->add(c);
      rows->add(r);
    }
  }
}

void Box::addEdgePoint(EdgePoint *point) {
  if (point) edgePoints_.add(point);
}

std::unique_ptr<ListOfConnection> Box::connections() {
  auto list = std::make_unique<ListOfConnection>();
  for (uint32_t i = 0; i < edgePoints_.count(); ++i) {
    if (EdgePoint *point = edgePoints_.get(int(i))) list->add(point->connection());
  }
  return list;
}

// ---- Texts and frames of the kinds ----

std::string EntityBox::label() {
  Class_Entity *entity = dictentity();
  if (!entity) return std::string();
  std::string result = entity->entabstract() == 1 ? "(ABS)" : "";
  return result + symbolName(entity);
}

std::string DefinedType::label() { return symbolName(dicttype()); }
int DefinedType::lineStyle() { return 2; }

std::string EnumerationType::label() { return symbolName(dictenumeration()); }
int EnumerationType::lineStyle() { return 2; }
bool EnumerationType::rightBar() { return true; }

std::string SelectType::label() { return symbolName(dictselect()); }
int SelectType::lineStyle() { return 2; }
bool SelectType::leftBar() { return true; }

// A simple type shows the word its dictionary class is named after:
// Class_String_Type shows String.
std::string PrimitiveBox::label() {
  Class_Type *type = dictprimitive();
  const std::string name = type ? text(type->className()) : std::string();
  const size_t first = name.find('_');
  if (first == std::string::npos) return std::string();
  const size_t second = name.find('_', first + 1);
  return name.substr(first + 1,
                     second == std::string::npos ? std::string::npos : second - first - 1);
}
bool PrimitiveBox::rightBar() { return true; }

std::string SchemaBox::label() {
  std::fputs("-----------------------\nSchemaBox not implemented\n", stderr);
  return "SCHEMA BOX";
}

std::string InterschemaRefBox::label() {
  const std::string schema = text(otherschemaname());
  const std::string entity = text(otherentityname());
  const std::string alias = text(newname());
  if (!alias.empty() && alias != entity) return alias;
  if (!schema.empty()) return schema + "." + entity;
  return entity.empty() ? "Unknown" : entity;
}

int InterschemaRefBox::frameStyle() { return 0; }
int ReferenceInterschemaRefBox::frameStyle() { return 2; }
