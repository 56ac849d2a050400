// The small table of the object analysis tests: 16 records of 4 float fields
// (A, B, C and the target), with the records of one class marked in
// kClassRows. The offline values computed from it (numpy least squares for
// the regression, the batch perceptron written out loop by loop for the
// discriminant) come from tests/core/reference/objectanalysis_reference.py.
#pragma once

#include "core/comtypes.h"

namespace tessavo::testing {

inline const TArray2S kObjectAnalysisCells = {
    {"0.000000", "-2.000000", "1.000000", "1.200000"},   {"2.027116", "0.000000", "0.764842", "3.252636"},
    {"1.231003", "2.000000", "0.169967", "1.023274"},    {"-1.075532", "-1.000000", "-0.504846", "-0.880150"},
    {"-1.366909", "1.000000", "-0.942222", "-2.391505"}, {"0.930240", "-2.000000", "-0.936457", "2.642105"},
    {"2.597087", "0.000000", "-0.490261", "4.045998"},   {"1.338197", "2.000000", "0.186512", "1.256934"},
    {"-0.855653", "-1.000000", "0.775566", "-0.630240"}, {"-0.623967", "1.000000", "0.999859", "-1.194784"},
    {"1.840334", "-2.000000", "0.753902", "3.927319"},   {"3.073544", "0.000000", "0.153374", "4.833585"},
    {"1.415507", "2.000000", "-0.519289", "1.311255"},   {"-0.558248", "-1.000000", "-0.947722", "-0.137328"},
    {"0.190334", "1.000000", "-0.930426", "-0.002580"},  {"2.711080", "-2.000000", "-0.475537", "5.243429"}};
// 1 where the record belongs to the marked class.
inline const TArray1I kObjectAnalysisClassRows = {1, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1};

}  // namespace tessavo::testing
