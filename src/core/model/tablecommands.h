// The data-set commands of the table window: rebuilding a data set's records
// from the marked rows of its table ("Syncronize"); the transposed table is
// TData::TransposeToTable.
#pragma once

#include <string>

namespace tessavo {

class TData;
class TEDataSet;
class TScript;

// Rebuilds Data's records from the marked rows of its table, in row order:
// every field of the data set is found in the table by name (letter case
// ignored, first match); a cell that is not empty is read as a number and
// normalised with the data set's stored statistics (TransformValue); an
// empty cell or a field the table lacks gives MissingValue; with
// ExcludeGaps a row holding a missing value gives no record.
//
// The new records are built aside and swapped in only when all of them are
// built. Then what is kept per record follows its table row to the new
// record numbers: the selection, the added columns and the weights (a row
// that had no record gets empty texts and weight 1), the merge links and the
// maps' annotation rows (entries whose record is gone are dropped). Every
// map's projections are marked stale and its node partition emptied.
// Answers the number of annotation rows dropped with their records.
// Throws TessavoError, changing nothing, when the data set has no table, a
// map of it is being fitted, or a used cell is no number.
int SyncDataFromTable(TData& data);

// Replaces the content of table Index of the script by the file of the
// given kind (TEDataSet::LoadFromFile): the file is read aside and swapped
// in only when the whole read succeeded, so a failure (TessavoError) leaves
// the table as it was. The script's use and normalisation flags of the table
// follow the fields by name (letter case ignored; a new field starts
// unflagged). Data sets built on the table are not rebuilt.
void ChangeTable(TScript& script, int index, const std::string& fileName, int kind);

// Joins the columns of Columns to Data as added columns, by row order: the
// text of record i is the cell of Columns' row RecordRows[i] without the
// blanks around it (empty where that row or cell does not exist). A column whose name Data already has
// replaces that column; the others are appended in file order. Every added
// column holds exactly one text per record.
void AddColumnsFromTable(TData& data, const TEDataSet& columns);

}  // namespace tessavo
