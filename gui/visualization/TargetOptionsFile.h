#pragma once
// TargetOptions files ("TargetOptions.conf", saved option sets "*.targetconf"): 41 lines of a
// key and a value, one per field of TargetOptions but TargetSize and Path, read strictly by
// position (keys are never compared). A missing line gives that field its own missing-line
// value; a numeric value that is no finite number of the field's type turns the whole record
// into the constructor defaults, so a record is never half read. The names under which
// colours, symbol fills and shapes stand in the file are the functions below. GUI thread only.
#include "gui/visualization/TargetOptions.h"

#include <string>

// Fills options from the file at path; a file that cannot be opened leaves options untouched.
// The record keeps its TargetSize; Path becomes path.
void ReadTargetOptions(const std::string& path, TargetOptions& options);

// Writes the 41 lines as a whole (DurableFile). False, and the old file kept,
// when it cannot be written or when the record cannot be read back as it is: a map path with
// control characters (it would shift every later line) or a number that is not finite.
bool WriteTargetOptions(const std::string& path, const TargetOptions& options);

// The colour names of the file ("Red" .. "DarkGray"); every other name gives black, every
// colour outside the table "Black".
Qt::GlobalColor colorFromName(const std::string& name);
std::string nameFromColor(Qt::GlobalColor color);
// Symbol fills: "Outline" is ssCircle, anything else ssDisc ("Filled").
QCPScatterStyle::ScatterShape fillFromName(const std::string& name);
std::string nameFromFill(QCPScatterStyle::ScatterShape fill);
// Symbol shapes: "Cross", "Plus", "Square", "Diamond", "Star", "Triangle", "TriangleInverted";
// every other name gives ssCross, every other shape "Cross".
QCPScatterStyle::ScatterShape shapeFromName(const std::string& name);
std::string nameFromShape(QCPScatterStyle::ScatterShape shape);
