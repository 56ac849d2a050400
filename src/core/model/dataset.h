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
#include <string_view>
#include <vector>

#include "core/comtypes.h"
#include "core/serial.h"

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

// Modes of TData::SelectRecords.
enum TSelectMode : int {
  smToggle = 0,  // selected records leave the selection, the others join it
  smAdd = 1,     // only adds; records already selected get the new colour and size
  smRemove = 2,  // only removes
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

  // A new table of the data set turned over (the caller owns it): one row
  // per field, field 0 "Feature" (string, width 5) holding the field's name,
  // then "F1".."FN" (float, width 5) with the normalised value of each
  // record in fixed notation with 4 decimals, right-aligned in 6 characters
  // ("0.1234", "-1.5000", " 2.0000"; a missing value "   Nan"). Every row
  // has the default mark; the table has no name or file yet.
  std::unique_ptr<TEDataSet> TransposeToTable() const;

  // ---- the selection: SelRecords, SelColors, SelSizes ----

  // Changes the selection by the records (indices into Values) in the given
  // mode (TSelectMode). A list of exactly one record that is selected in
  // exactly this colour deselects it, whatever the mode. Otherwise each
  // record, in list order, joins the end of the selection when it is not
  // selected (modes other than smRemove) or leaves it when it is (modes other
  // than smAdd); then every listed record that is selected gets the colour
  // and size. A colour or size of -1 takes the record's own fill colour or
  // marker size from its table row's point mark (the default mark when the
  // row has none). A record appears at most once in the selection: repeated
  // records in the list count once, and indices that name no record are
  // passed over.
  void SelectRecords(const TArray1I& records, std::int32_t color, std::int32_t size, int mode);
  // Empties the three selection lists.
  void ClearSelection();

  // ---- colour-and-size sets (ColorSizeSets) and their files (.tvc) ----

  // Appends a copy of the table's point marks as a new set. Throws
  // TessavoError when the data set has no table.
  void RememberColorsAndSizes();
  // Copies set Index back into the table's marks, all eight entries of every
  // row. Throws TessavoError, changing nothing, when there is no such set, no
  // table, or the set's rows do not match the table's.
  void RestoreColorsAndSizes(int index);
  // Writes every set: the count on the first line, then eight lines per set,
  // one per point-mark entry, with that entry of every row followed by a
  // blank; colours as hexadecimal (at least four digits), the rest decimal.
  void SaveColorsAndSizes(const std::string& fileName) const;
  // Reads a colour-and-size file made for the table's row count and replaces
  // all sets. Every line of a set holds one entry per table row. A file that
  // is short, holds a token that does not convert or a line with another
  // count of entries throws TessavoError and leaves the sets as they were.
  void LoadColorsAndSizes(const std::string& fileName);

  // ---- additional solids (Objects) and objects files (.tvo) ----

  // Appends the spheres and cylinders of an objects file to Objects. Lines:
  //   name SPHERE x1 .. xn radius R G B [texture]
  //   name CYLINDER a1 .. an b1 .. bn r1 r2 R G B
  //   name CYLINDER CONNECT name1 name2 r1 r2 R G B
  // with n = Dimension and R, G, B from 0 to 255. Lines without "SPHERE" or
  // "CYLINDER", of another kind, too short, or naming an object that does
  // not exist, are skipped. A number that does not convert throws
  // TessavoError, and then no object of the file is added.
  void LoadObjects(const std::string& fileName);
  // Writes every object as a line that LoadObjects reads back (the texture
  // index is not written); numbers in the general 15-digit form.
  void SaveObjects(const std::string& fileName) const;
  // Frees every object; the maps' scene lists forget them.
  void ClearObjects();
  // Index of the last object named exactly Name, or -1.
  int IndexOfObject(std::string_view name) const;

  // ---- the data file (.tvd) ----

  // Writes the data file: its name is the bare file name of FileName
  // followed by ".tvd", in the current directory. Throws TessavoError when
  // the data set's arrays do not match its counts or the file cannot be
  // written; the previous file then stays as it was.
  void SaveToFile(const std::string& fileName) const;
  // The text SaveToFile writes (CR LF line ends); throws as it does.
  std::string FileText() const;
  // Reads the data file of that name (bare name + ".tvd", current
  // directory) into the data set, whose Table must be the table saved with
  // it. On success the maps are freed, the records, fields, flags and
  // statistics replaced, the flags copied into the script's lists for the
  // table, the table's point marks set from the file, the objects file the
  // file names loaded, Name set to the bare name, and the selection and
  // other record-indexed companions that no longer fit emptied.
  // Answers false, with the reason in *Error, and leaves the data set, its
  // table and its script exactly as they were when anything fails (a missing
  // or short section, counts that disagree with each other or with the
  // table, a record row outside the table, a value that does not convert,
  // a map of the data set being fitted).
  bool LoadFromFile(const std::string& fileName, std::string* error = nullptr);

private:
  void CheckField(int f) const;
};

}  // namespace tessavo
