// Histograms of table fields (overall or per class of the rows' fill
// colours), their frequencies and the look-up of a value's bin; the
// distribution of distances from one record to all records per class; and
// three small statistics: the positions of the K largest or smallest values,
// the number of records per map node and Pearson's correlation.
//
// Layouts: Ranges has one row (min, max) per table field; a field with no
// counted cell, or of a type that is not numeric, keeps (1e100, -1e100).
// Counts is [field][bin] or, per class, [field][bin][class], counts held as
// doubles; after normalisation the same arrays hold frequencies. Classes are
// numbered by ClassList (clustering.h) over all table rows.
//
// Bin rule: width = (max - min) / NBins; the bin of v is the whole part of
// (v - min) / width, a bin past the last is the last one (so the maximum
// falls into the last bin). A field of zero width counts nothing. A value
// below the range (or not a number) has no bin: it counts nothing and looks
// up 0.
//
// A table field is numeric when its type code is small integer, integer,
// word, float or currency. A cell counts when its text trimmed of blanks is
// not empty; a counted cell that is not a number throws TessavoError, which
// ends the histogram command. Nothing else throws.
//
// Threading: call from one thread at a time; per-row work runs on all cores
// and gives the same results as a serial pass.
#pragma once

#include <cstddef>

#include "core/comtypes.h"

namespace tessavo {

class TEDataSet;
class TNetGrid;

// The bin of Value for a range starting at Min with the given bin width and
// bin count, or -1 when it has none.
int HistogramBin(double Value, double Min, double Width, int NBins);

// True when table field Field exists and has a numeric type.
bool IsNumericField(const TEDataSet& Table, int Field);

// The bar of every table row of field Field as the statistics window's
// charts draw it: the row's bin by the bin rule, or 0 for every counted cell
// of a field of zero width (a constant field is one bar); -1 for a row that
// does not count and for every row of a field that is not numeric. Min and
// Max get the field's range. Throws like Histograms.
void FieldRowBars(const TEDataSet& Table, int Field, int NBins, double& Min, double& Max, TArray1I& Bars);

// The class (position in ClassList, which it builds over all table rows) of
// every table row by its fill colour; -1 for a row without a point mark.
TArray1I RowClassNumbers(const TEDataSet& Table, TArray1I& ClassList);

// Ranges and counts of every numeric field over all table rows.
void Histograms(const TEDataSet& Table, TArray2D& Ranges, TArray2D& Counts, int NBins);

// The same, counted per class of the row's fill colour; ClassList gets the
// classes. A row without a point mark counts in no class.
void ClassHistograms(const TEDataSet& Table, TArray2D& Ranges, TArray3D& Counts, TArray1I& ClassList, int NBins);

// Each field's counts divided by the field's total (counts rounded to whole
// numbers); all zeros when the total is 0.
void NormalizeHistograms(TArray2D& Counts);
// The same for each (field, class) column, over the bins of that class.
void NormalizeClassHistograms(TArray3D& Counts);

// The entry of the bin that holds Value (a count or a frequency); 1.0 when
// the field's width is 0; 0 when Value has no bin or Field is outside the
// arrays.
double HistogramProbability(const TArray2D& Ranges, const TArray2D& Counts, int Field, double Value);
double ClassHistogramProbability(const TArray2D& Ranges, const TArray3D& Counts, int Field, double Value, int Class);

// Distribution, per class, of the Euclidean distances from record Record of
// the data set (Values [record][field], RecordRows the table row of each
// record) to all its records. Ranges gets one row (min, max), Counts one
// [bin][class] table ([1][NBins][classes]); ClassList is built over all table
// rows. All distances equal: nothing is counted. A record outside Values
// gives the empty range (1e100, -1e100) and zero counts.
void ClassDistanceHistogram(const TEDataSet& Table, const TArray2D& Values, const TArray1I& RecordRows,
                            TArray2D& Ranges, TArray3D& Counts, TArray1I& ClassList, int NBins, int Record);

// Positions of the K largest values (Smallest false) or K smallest values,
// sorted from the most extreme on; equal values keep their position order and
// values that are not numbers come last. With fewer than K values the
// remaining entries are -1.
void TopValues(const TArray1D& Values, int K, bool Smallest, TArray1I& Indices);

// Counts[i] = number of records (rows of Data) whose nearest node of Grid is
// node i, for every i below the length of Counts, which the caller sets.
void NodeHitCounts(const TNetGrid& Grid, const TArray2D& Data, TArray1D& Counts);

// Pearson's correlation coefficient of X and Y over their common length; 0
// when either varies not at all. Missing values are not treated specially.
double Correlation(const TArray1D& X, const TArray1D& Y);
// The same over the first n entries of two arrays.
double Correlation(const double* X, const double* Y, std::size_t n);

}  // namespace tessavo
