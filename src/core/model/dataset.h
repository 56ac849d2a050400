// Data sets: the numeric view of one table on which maps are fitted. One
// record per marked table row, one field per used table field, every value a
// double after normalisation (MissingValue for an empty cell). A data set
// remembers the table row of each record and the normalisation settings and
// statistics (NORMSTAT) that convert values between table units and
// normalised units, and it owns its maps and companions (selection,
// colour-and-size sets, additional solids, projection-pursuit results, record
// weights, columns added by the tool windows).
//
// NORMSTAT, rows of NormStatLow / NormStatHigh per field:
//   0  minimum / maximum of the values as read from the table
//   1  standard deviation / mean after the logarithm step
//   2  minimum / maximum after the hyperbolic tangent step
//   3  minimum / maximum of the final values
// A field without values has minimum 1e100 and maximum -1e100.
//
// Ownership: the script owns its data sets and its tables; a data set owns
// its maps and its additional solids and shares its projection-pursuit results. Table
// is the script's table the data set was built from; the script refuses to
// delete a table while a data set is built on it, so Table never dangles.
//
// Threading: main thread only. BuildFromTable and Normalize spread their work
// over all cores internally; their results do not depend on the thread count.
// Errors: BuildFromTable answers false when there is nothing to build and
// reports cells that are not numbers through TBuildReport; Normalize,
// TransformValue and InverseTransform throw TessavoError when the data set's
// arrays do not match its Dimension and RecordCount.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/comtypes.h"
#include "core/model/serial.h"

namespace tessavo {

class TScript;
class TEDataSet;
class TMap;
class TAddObject;
class EProjectionPursuit;

// Told by BuildFromTable about used cells that hold a text that is no number
// (the main window clears its caption). Called in the main thread, once per
// such record, in record order, after the data set has been filled.
class TBuildReport {
public:
  virtual ~TBuildReport() = default;
  // Table row Row, table field Field: the record keeps the values converted
  // before that cell, the later fields stay 0.
  virtual void CellNotConverted(int row, int field) = 0;
};

// Bounds that stand for "no value" in the minimum and maximum statistics.
inline constexpr double kNoMinimum = 1e100;
inline constexpr double kNoMaximum = -1e100;

class TData : public TSerialObject {
public:
  TData();
  ~TData();
  TData(const TData&) = delete;
  TData& operator=(const TData&) = delete;

  std::vector<std::unique_ptr<TMap>> Maps;  // owned
  TArray2D Values;                          // [record][field], normalised
  TArray1I RecordRows;                      // [record] table row
  TArray1I SelSizes, SelColors, SelRecords;  // the selection, parallel lists
  TArray1S AddedNames;                       // [column] columns added by tool windows
  TArray2S AddedValues;                      // [column][record] their texts
  TArray1S FieldNames;                       // [field] names of the used table fields
  TArray1B LogFlags, HypTanFlags, UnitIntFlags, SigFlags;  // [field] normalisation steps
  TArray1B UseFlags;                         // [table field] the field is used
  TArray2D NormStatLow, NormStatHigh;        // [4][field], NORMSTAT
  std::uint8_t ExcludeGaps = 0;  // records with an empty used cell are left out
  std::uint8_t AutoNewMap = 0;   // automatic map creation adds a new map
  std::int32_t Dimension = 0;    // number of fields
  std::int32_t RecordCount = 0;  // number of records
  std::int32_t CurrentMap = 0;   // index of the current map
  std::string Name;
  TScript* Script = nullptr;    // the owning script
  TEDataSet* Table = nullptr;   // the table it is built from, owned by Script
  TArray2I MergeLinks;          // [link][2] record pairs of the last hierarchical clustering
  TArray1D Weights;             // [record] record weights; empty when none are set
  double TotalWeight = 0;       // sum of the weights, set by the map fit
  TArray3I ColorSizeSets;       // [set][table row][8] saved point marks
  std::vector<std::unique_ptr<TAddObject>> Objects;  // additional solids, owned
  // Projection-pursuit results that the map's views read, in the order they
  // were added. Shared: the projection-pursuit window keeps its last result,
  // and the same result may be added more than once.
  std::vector<std::shared_ptr<EProjectionPursuit>> PursuitResults;
  TArray1D DiscriminantFunction;  // bias, then one coefficient per field; empty when none
  TArray1D RegressionFunction;    // intercept, then one coefficient per field; empty when none

  int MapCount() const { return static_cast<int>(Maps.size()); }

  // Fills the data set from Table with the use and normalisation flags that
  // the script keeps for that table: one record per marked row (with
  // ExcludeGaps, only rows without an empty used cell), in row order; an
  // empty cell gives MissingValue, another cell is read as a decimal number
  // with "." as separator. A cell that is no number ends its record there
  // (the later fields stay 0) and is reported to Report; the record still
  // points at its own row.
  // Answers false and leaves the data set exactly as it was when there is no
  // table, no row, no used field or no row to take.
  bool BuildFromTable(TBuildReport* report = nullptr);

  // Normalises Values field by field and fills NORMSTAT: logarithm
  // ln(x - min + 1), standardisation (x - mean) / sd (x - mean when sd is 0),
  // hyperbolic tangent, scaling onto (-1;1) (x - max when min equals max),
  // each when its flag is set. Mean and deviation divide by RecordCount,
  // records with a missing value included. Missing values stay missing.
  void Normalize();

  // The normalised value of table value X of field F, with the stored
  // statistics. A missing X comes back unchanged; a value that the logarithm
  // step cannot take (at or below min - 1) gives MissingValue.
  double TransformValue(int f, double x) const;
  // The table value of normalised value Y of field F; the argument of the
  // inverse tangent is kept inside (-1, 1) (at most 0.999999 from zero).
  // A missing Y comes back unchanged.
  double InverseTransform(int f, double y) const;

  // Appends a new map named Name with the defaults of a new map (stopped, no
  // grid, no layers, a fresh view) and makes it the current map.
  TMap& AddMap(const std::string& name);

  // Writes the current map to the map file named by fileName without its
  // directory and extension, followed by ".tvm", in the current directory
  // (io/mapfile.h); nothing happens without a current map. Throws
  // TessavoError when the file cannot be written or the map could not be
  // read back from it; the previous file then stays as it was.
  void SaveMap(const std::string& fileName) const;
  // Reads that map file into the current map, whose Name becomes the file's
  // bare name. False when the data set has no current map or the file cannot
  // be read completely (error receives why); the map is then unchanged.
  bool LoadMap(const std::string& fileName, std::string* error = nullptr);

  // Frees map I and closes the gap; the current map index moves to the last
  // map when it lies past it (-1 when no map is left). An index outside the
  // list changes nothing; the answer says whether a map was deleted.
  bool DeleteMap(int i);

private:
  void CheckField(int f) const;
};

}  // namespace tessavo
