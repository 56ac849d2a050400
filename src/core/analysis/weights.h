// Record weights of a data set, as the weights window assigns them: from a
// numeric table field, inversely to the size of the record's class, one
// class only, or as a function of the record's distance from the data mean.
// Classes are the fill colours of the records' table rows (ClassList).
//
// Every rule computes a whole new list aside (one weight per record) and
// checks it before the caller takes it over, so a refused rule leaves the
// old weights as they were. Refused (TessavoError, saying why): a field cell
// that holds no number, a record without table row, zero raised to a
// negative power, a weight that is not finite, a negative weight and a list
// whose weights add up to no positive total (a fit would divide by it).
//
// Plain functions; they only read their arguments.
#pragma once

#include <optional>
#include <string>

#include "core/comtypes.h"

namespace tessavo {

class TEDataSet;
class TData;

// The radial functions of "Radial center distribution".
enum class TRadialFunction {
  Power,        // "R^A"
  Exponential,  // "Exp(R*A)"
};

// The names of the table's numeric fields (small integer, integer, word,
// float, currency) in table order.
TArray1S NumericFieldNames(const TEDataSet& table);

// Weight r := the number in the cell of record r's table row in the field
// named name. nullopt when the table has no such field (the weights stay).
std::optional<TArray1D> FieldWeights(const TEDataSet& table, const TArray1I& recordRows, const std::string& name);

// Weight r := M / n_c, n_c the number of records of record r's class, M the
// largest n_c (the largest class gets 1).
TArray1D ClassProportionalWeights(const TArray2I& marks, const TArray1I& recordRows);

// Weight r := 1 when record r's row has the fill colour color, else 0; every
// weight 0 without a colour (which the check then refuses).
TArray1D OneClassWeights(const TArray2I& marks, const TArray1I& recordRows, std::optional<std::int32_t> color);

// R_r := sqrt(SqrDistance(m, x_r)), m the mean of all records (VecAdd, so a
// field missing in any record is missing in m and left out of every R);
// weight r := R_r ^ a or exp(R_r · a).
TArray1D RadialWeights(const TArray2D& values, double a, TRadialFunction function);

// Throws TessavoError when the list cannot serve as record weights: a value
// that is not finite or negative, or no positive total.
void CheckWeights(const TArray1D& weights);

// The texts of the added column "Weights": weight r written 5:3 ("1.000",
// "12.500"); empty texts for records without weight.
TArray1S WeightsColumn(const TArray1D& weights, int recordCount);

}  // namespace tessavo
