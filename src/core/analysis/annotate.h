// What the annotation window computes: which records get a label and the
// text of each label, as annotation rows of a map (kAnnot* in map.h), and
// the labels copied into the data set's added column "Annot".
//
// A label holds the values of the chosen fields joined by "/", or the names
// of the fields in which the record is most extreme (largest or smallest
// value) or most unexpected (the rarest histogram bin of the field, over
// the whole table or within the record's class, the fill colour of its
// row). An empty cell is a missing value: it takes no part in the choice of
// fields; a numeric cell whose text is no number throws TessavoError, which
// ends the command. Plain routines; main thread.
#pragma once

#include <cstdint>

#include "core/comtypes.h"

namespace tessavo {

class TEDataSet;
class TData;

// Which records get labels ("Points").
enum class TAnnotPoints { None, Random, ByColor, Selected };
// What a label says ("Parameters").
enum class TAnnotText { AllFields, MaxValues, MinValues, Unexpected, UnexpectedInClass };

struct TAnnotSettings {
  TAnnotPoints Points = TAnnotPoints::Random;
  double Percent = 50;          // "Randomly selected"
  bool HasColor = false;        // "By color": an item chosen
  std::int32_t Color = 0;       //   its fill colour
  TAnnotText Text = TAnnotText::AllFields;
  TArray1I Fields;              // the checked table fields, in order
  int Depth = 1;                // fields named per label
  int FontSize = 7;
  bool Border = false;
};

// The records to label, in order. Random: nearest((N - A) · Percent / 100)
// (halves to even; N the records, A the rows already in Existing) records
// drawn uniformly with the program's generator among those without a row
// in Existing, all of them when fewer are left. By colour: the records
// whose table row has the fill colour, in record order. Selected: the data
// set's selection, in its order.
TArray1I AnnotationRecords(const TData& data, const TArray2S& existing, const TAnnotSettings& settings);

// The text of the label of record Record (see the header).
// Histograms/ClassHistograms (10 bins, normalised) are passed in for the
// two "unexpected" modes, with the class list for the per-class one.
struct TAnnotHistograms {
  TArray2D Ranges, ClassRanges;
  TArray2D Counts;
  TArray3D ClassCounts;
  TArray1I ClassList;
};
std::string AnnotationText(const TEDataSet& table, int row, const TAnnotSettings& settings,
                           const TAnnotHistograms& histograms);

// The new rows of "Apply": one per chosen record (record, font size, "Y" or
// "N", text). False, with no rows, when no field is chosen; true otherwise
// (also when no record is chosen). The histograms are built only when the
// text mode needs them.
bool BuildAnnotations(const TData& data, const TArray2S& existing, const TAnnotSettings& settings,
                      TArray2S& rows);

// Appends the added column "Annot" to the data set: the text of every
// annotation row whose record exists goes to that record, the rest stay
// empty.
void AnnotationsToTable(TData& data, const TArray2S& annotations);

}  // namespace tessavo
