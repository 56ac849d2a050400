// Tables built in memory for the tests of scripts and data sets.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/io/table.h"

namespace tessavo {

// A table with the given field names (all float) and rows of cell texts;
// every row has the default point mark.
inline std::unique_ptr<TEDataSet> MakeTable(const TArray1S& fields, const TArray2S& rows,
                                            const std::string& name = "t.tvt") {
  auto t = std::make_unique<TEDataSet>();
  t->Name = name;
  t->FieldNames = fields;
  t->FieldCount = static_cast<int>(fields.size());
  t->FieldTypes.assign(fields.size(), ftFloat);
  t->Cells = rows;
  t->RowCount = static_cast<int>(rows.size());
  t->ComputeColWidths();
  t->ResetMarks();
  return t;
}

// Point marks of default rows whose fill colours are the given ones, one
// row each.
inline TArray2I MarksWithColours(const TArray1I& colours) {
  TArray2I marks;
  for (std::int32_t c : colours) {
    TArray1I m = TPointMark::Default();
    m[TPointMark::FillColor] = c;
    marks.push_back(m);
  }
  return marks;
}

}  // namespace tessavo
