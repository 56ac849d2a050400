// The data file (.tvd) of a data set: TData::SaveToFile and
// TData::LoadFromFile.
//
// Sections in writing order: TABLENAME (with a table), FIELDCOUNT,
// TABLEFIELDS, COORDCOUNT, XCOUNT, INCLUDEGAPS, DATAFIELDS, NORMSTAT,
// DATAVALUES, NUMXI and the eight point-mark lines SELECTED, POINTTYPE,
// RADIUS, FILLCOLOR, BRDCOLOR, FLFILL, FLBRD, FLTIMESER. A reader also takes
// an OBJECTS section naming an objects file, which no writer writes.
//
// Statistics go out with four decimals in 7 characters and values of float
// fields with six decimals in 15 whenever that text reads back as exactly the
// value; any other value (a tiny deviation, a normalised value with more
// digits, a value of another field type) is written with as many digits as
// give it back exactly, so a data set reloads with the same numbers.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/numtext.h"
#include "core/files/objectsfile.h"
#include "core/io/rwfile.h"
#include "core/io/table.h"
#include "core/io/textio.h"
#include "core/maps/calcthread.h"
#include "core/model/dataset.h"
#include "core/model/map.h"
#include "core/model/project.h"

namespace tessavo {

namespace {

constexpr std::array<const char*, TPointMark::kSize> kMarkSections = {
    "SELECTED", "POINTTYPE", "RADIUS", "FILLCOLOR", "BRDCOLOR", "FLFILL", "FLBRD", "FLTIMESER"};
constexpr std::size_t kStatRows = 4;
constexpr int kStatDecimals = 4, kStatWidth = 7;
constexpr int kValueDecimals = 6, kValueWidth = 15;

const char* FlagWord(std::uint8_t flag) { return flag ? "TRUE" : "FALSE"; }

// A text as the file can hold it: valid UTF-8 (other bytes are taken as
// Windows-1251, as the reader would take them).
std::string ValidText(const std::string& s) { return IsValidUtf8(s) ? s : DecodeText(s); }

std::string NameToken(const std::string& s) { return TRWFile::TokenText(ValidText(s)); }

// A name as the reader takes it back from NameToken's text: a double quote
// comes back as an apostrophe and a line break as a blank.
std::string NameAsRead(const std::string& s) {
  std::string out = ValidText(s);
  for (char& c : out) c = c == '"' ? '\'' : c == '\r' || c == '\n' ? ' ' : c;
  return out;
}

// One number of a fixed column; missing and non-finite values are "Nan".
std::string ColumnText(double x, int decimals, int width, bool fixed) {
  if (IsMissing(x) || !std::isfinite(x)) return TRWFile::RightAlign("Nan", width);
  return fixed ? FormatFixedExact(x, decimals, width) : TRWFile::RightAlign(FormatGeneralExact(x), width);
}

// Everything a data file holds, read aside before the data set changes.
struct TDataFileContents {
  std::int32_t RecordCount = 0, Dimension = 0;
  std::uint8_t ExcludeGaps = 0;
  TArray1B UseFlags;
  TArray1S FieldNames;
  TArray1B LogFlags, HypTanFlags, UnitIntFlags, SigFlags;
  TArray2D NormStatLow, NormStatHigh;
  TArray2D Values;
  TArray1I RecordRows;
  std::array<TArray1I, TPointMark::kSize> Marks;
  std::array<bool, TPointMark::kSize> HasMarks{};
  TAddObjectList Objects;
};

class TDataFileReader {
public:
  TDataFileReader(std::string path, const TEDataSet* table) : path_(std::move(path)), table_(table) {}

  TDataFileContents Read(const TAddObjectList& existingObjects) {
    TDataFileContents d;
    rw_.OpenRead(path_);
    Section("XCOUNT");
    d.RecordCount = Count("record count");
    Section("COORDCOUNT");
    d.Dimension = Count("field count");
    Section("INCLUDEGAPS");
    d.ExcludeGaps = rw_.ReadLine() != "FALSE" ? 1 : 0;
    const std::size_t n = static_cast<std::size_t>(d.RecordCount), dim = static_cast<std::size_t>(d.Dimension);

    Section("FIELDCOUNT");
    const std::int32_t tableFields = Count("table field count");
    Section("TABLEFIELDS");
    TArray2S rows;
    rw_.ReadStringMatrix(3, tableFields, rows);
    // The use flags belong to the fields of the file's table. While those
    // are the table's own (the same names in the same order, as the file
    // writes names), the flags are read by position and the used fields, in
    // order, are the data fields. When the table lists other fields now (it
    // gained, lost or moved some), the data fields are found in it by name,
    // each in a field of its own, or the file does not fit the table.
    TArray1S dataFields;
    if (rw_.FindSection("DATAFIELDS")) {
      TArray2S named;
      rw_.ReadStringMatrix(5, d.Dimension, named);
      for (TArray1S& row : named) dataFields.push_back(std::move(row[0]));
    }
    bool sameFields = !table_ || rows.size() == table_->FieldNames.size();
    for (std::size_t j = 0; sameFields && table_ && j < rows.size(); ++j)
      sameFields = rows[j][0] == NameAsRead(table_->FieldNames[j]);
    // The data fields' names as the table has them, when there is a table.
    TArray1S tableNames;
    if (sameFields) {
      d.UseFlags.resize(rows.size());
      std::size_t used = 0;
      for (std::size_t j = 0; j < rows.size(); ++j) used += d.UseFlags[j] = rows[j][2] != "FALSE" ? 1 : 0;
      if (used != dim)
        Fail(std::to_string(used) + " table fields are used, but it holds " + std::to_string(dim) + " fields");
      for (std::size_t j = 0; table_ && j < rows.size(); ++j)
        if (d.UseFlags[j]) tableNames.push_back(table_->FieldNames[j]);
    } else {
      // Matched by name, the used table fields are the data fields: the first
      // table field of each data field's name not taken by an earlier one,
      // whatever flag the file's list gave it (a list that no longer fits its
      // table is no guide).
      if (dataFields.size() != dim) Fail("it has no section DATAFIELDS");
      d.UseFlags.assign(table_->FieldNames.size(), 0);
      tableNames.resize(dim);
      for (std::size_t k = 0; k < dim; ++k) {
        std::size_t j = 0;
        while (j < d.UseFlags.size() && (d.UseFlags[j] || NameAsRead(table_->FieldNames[j]) != dataFields[k])) ++j;
        if (j == d.UseFlags.size())
          Fail("its data field \"" + dataFields[k] + "\" has no field of its own in the table " + table_->Name);
        d.UseFlags[j] = 1;
        tableNames[k] = table_->FieldNames[j];
      }
    }

    Section("DATAFIELDS");
    rw_.ReadStringMatrix(5, d.Dimension, rows);
    d.FieldNames.resize(dim);
    for (TArray1B* flags : {&d.LogFlags, &d.HypTanFlags, &d.UnitIntFlags, &d.SigFlags}) flags->resize(dim);
    for (std::size_t k = 0; k < dim; ++k) {
      d.FieldNames[k] = tableNames.empty() ? std::move(rows[k][0]) : tableNames[k];
      d.LogFlags[k] = rows[k][1] != "FALSE";
      d.HypTanFlags[k] = rows[k][2] != "FALSE";
      d.UnitIntFlags[k] = rows[k][3] != "FALSE";
      d.SigFlags[k] = rows[k][4] != "FALSE";
    }

    Section("NORMSTAT");
    rw_.ReadStringMatrix(1 + 2 * static_cast<int>(kStatRows), d.Dimension, rows);
    d.NormStatLow.assign(kStatRows, TArray1D(dim, 0.0));
    d.NormStatHigh.assign(kStatRows, TArray1D(dim, 0.0));
    for (std::size_t k = 0; k < dim; ++k)
      for (std::size_t s = 0; s < kStatRows; ++s) {
        d.NormStatLow[s][k] = Statistic(rows[k][1 + 2 * s], k);
        d.NormStatHigh[s][k] = Statistic(rows[k][2 + 2 * s], k);
      }
    TArray2S().swap(rows);

    Section("DATAVALUES");
    rw_.ReadFloatMatrix(d.Dimension, d.RecordCount, d.Values);

    Section("NUMXI");
    TArray2I numxi;
    rw_.ReadIntMatrix(d.RecordCount, 1, numxi);
    d.RecordRows = std::move(numxi[0]);
    const std::int32_t tableRows = table_ ? table_->RowCount : 0;
    for (std::size_t i = 0; i < n; ++i)
      if (d.RecordRows[i] < 0 || (table_ && d.RecordRows[i] >= tableRows))
        Fail("record " + std::to_string(i) + " stands for table row " + std::to_string(d.RecordRows[i]) +
             (table_ ? ", the table has " + std::to_string(tableRows) + " rows" : std::string()));

    // The marks belong to the table's rows; a data set without a table has
    // none to set.
    for (int e = 0; table_ && e < TPointMark::kSize; ++e) {
      if (!rw_.FindSection(kMarkSections[static_cast<std::size_t>(e)])) continue;
      rw_.ReadStringMatrix(tableRows, 1, rows);
      TArray1I& marks = d.Marks[static_cast<std::size_t>(e)];
      marks.resize(static_cast<std::size_t>(tableRows));
      for (std::size_t r = 0; r < marks.size(); ++r) {
        const std::optional<std::int32_t> v = ParsePointMark(e, rows[0][r]);
        if (!v) Fail(std::string("section ") + kMarkSections[static_cast<std::size_t>(e)] + ": \"" + rows[0][r] +
                     "\" does not convert");
        marks[r] = *v;
      }
      d.HasMarks[static_cast<std::size_t>(e)] = true;
    }

    if (rw_.FindSection("OBJECTS")) {
      const std::string objects = rw_.ReadToken();
      d.Objects = ReadObjectsFile(objects, d.Dimension, existingObjects);
    }
    rw_.Close();
    return d;
  }

private:
  void Section(const char* key) {
    if (!rw_.FindSection(key)) Fail(std::string("it has no section ") + key);
  }
  std::int32_t Count(const char* what) {
    const std::int32_t v = rw_.ReadInteger();
    if (v < 0) Fail(std::string("its ") + what + " is negative (" + std::to_string(v) + ")");
    return v;
  }
  double Statistic(const std::string& text, std::size_t field) {
    if (text.empty()) return MissingValue();  // "Nan" or "@"
    const std::optional<double> v = ParseDouble(text);
    if (!v) Fail("section NORMSTAT, field " + std::to_string(field) + ": \"" + text + "\" is no number");
    return *v;
  }
  [[noreturn]] void Fail(const std::string& what) const {
    throw TessavoError("The data file " + path_ + " cannot be read: " + what);
  }

  std::string path_;
  const TEDataSet* table_;
  TRWFile rw_;
};

}  // namespace

void TData::SaveToFile(const std::string& fileName) const {
  WriteFileAtomic(FileNameWithoutExt(fileName) + ".tvd", FileText());
}

std::string TData::FileText() const {
  const std::size_t dim = Dimension > 0 ? static_cast<std::size_t>(Dimension) : 0;
  const std::size_t n = RecordCount > 0 ? static_cast<std::size_t>(RecordCount) : 0;
  bool fits = Dimension >= 0 && RecordCount >= 0 && FieldNames.size() == dim && LogFlags.size() == dim &&
              HypTanFlags.size() == dim && UnitIntFlags.size() == dim && SigFlags.size() == dim &&
              NormStatLow.size() == kStatRows && NormStatHigh.size() == kStatRows && Values.size() == n &&
              RecordRows.size() == n;
  for (std::size_t s = 0; fits && s < kStatRows; ++s)
    fits = NormStatLow[s].size() == dim && NormStatHigh[s].size() == dim;
  for (std::size_t i = 0; fits && i < n; ++i) fits = Values[i].size() == dim;
  if (!fits) throw TessavoError("The data set " + Name + " cannot be saved: its arrays do not match its counts");

  TRWFile rw;
  rw.OpenWrite({});
  if (Table) {
    rw.WriteHeader("TABLENAME");
    rw.WriteLine(TRWFile::LineText(ValidText(Table->Name)));
  }
  rw.WriteLine();
  // One line per table field with its use flag, as long as the table is the
  // one the data set was built on: its used fields, in order, are the data
  // fields. Once the table has been changed under the data set, the lines
  // name the data fields instead, each used: the reader finds them in the
  // table by name.
  bool tableFits = Table && UseFlags.size() == Table->FieldNames.size();
  for (std::size_t j = 0, k = 0; tableFits && j < UseFlags.size(); ++j)
    if (UseFlags[j]) tableFits = k < FieldNames.size() && FieldNames[k++] == Table->FieldNames[j];
  tableFits = tableFits && static_cast<std::size_t>(std::count_if(UseFlags.begin(), UseFlags.end(),
                                                                  [](std::uint8_t u) { return u != 0; })) == dim;
  const bool ownFields = Table && !tableFits;
  const std::size_t lines = ownFields ? dim : UseFlags.size();
  rw.WriteHeader("FIELDCOUNT");
  rw.WriteLine(std::to_string(lines));
  rw.WriteLine();
  rw.WriteLine();

  rw.WriteHeader("TABLEFIELDS");
  for (std::size_t j = 0; j < lines; ++j) {
    std::string name;
    int field = -1;
    if (ownFields) {
      name = FieldNames[j];
      field = Table->FieldIndex(name);
    } else if (Table && j < Table->FieldNames.size()) {
      name = Table->FieldNames[j];
      field = static_cast<int>(j);
    }
    const std::uint8_t type = field >= 0 && static_cast<std::size_t>(field) < Table->FieldTypes.size()
                                  ? Table->FieldTypes[static_cast<std::size_t>(field)]
                                  : std::uint8_t{ftUnknown};
    rw.WriteLine(NameToken(name) + " " + TypeWordOfCode(type) + " " + FlagWord(ownFields ? 1 : UseFlags[j]));
  }
  rw.WriteLine();
  rw.WriteHeader("COORDCOUNT");
  rw.WriteLine(std::to_string(Dimension));
  rw.WriteLine();
  rw.WriteHeader("XCOUNT");
  rw.WriteLine(std::to_string(RecordCount));
  rw.WriteLine();
  rw.WriteHeader("INCLUDEGAPS");
  rw.WriteLine(FlagWord(ExcludeGaps));
  rw.WriteLine();

  rw.WriteHeader("DATAFIELDS");
  for (std::size_t k = 0; k < dim; ++k) {
    std::string line = NameToken(FieldNames[k]) + " ";
    for (const TArray1B* flags : {&LogFlags, &HypTanFlags, &UnitIntFlags, &SigFlags})
      line.append(FlagWord((*flags)[k])).push_back(' ');
    rw.WriteLine(line);
  }
  rw.WriteLine();

  rw.WriteHeader("NORMSTAT");
  for (std::size_t k = 0; k < dim; ++k) {
    std::string line = NameToken(FieldNames[k]) + " ";
    for (std::size_t s = 0; s < kStatRows; ++s)
      for (double x : {NormStatLow[s][k], NormStatHigh[s][k]})
        line.append(ColumnText(x, kStatDecimals, kStatWidth, true)).push_back(' ');
    rw.WriteLine(line);
  }
  rw.WriteLine();

  // Float fields keep their six decimals where they carry the value; the
  // type is that of the first table field of the same name.
  std::vector<std::uint8_t> isFloat(dim, 0);
  for (std::size_t k = 0; Table && k < dim; ++k)
    for (std::size_t j = 0; j < Table->FieldNames.size(); ++j)
      if (Table->FieldNames[j] == FieldNames[k]) {
        isFloat[k] = j < Table->FieldTypes.size() && Table->FieldTypes[j] == ftFloat;
        break;
      }
  rw.WriteHeader("DATAVALUES");
  rw.WriteRows(n, [&](std::size_t i, std::string& out) {
    for (std::size_t k = 0; k < dim; ++k)
      out.append(ColumnText(Values[i][k], kValueDecimals, kValueWidth, isFloat[k] != 0)).push_back(' ');
  });
  rw.WriteLine();

  rw.WriteHeader("NUMXI");
  std::string line;
  for (std::int32_t r : RecordRows) line.append(std::to_string(r)).push_back(' ');
  rw.WriteLine(line);
  rw.WriteLine();

  const TArray1I defaults = TPointMark::Default();
  for (int e = 0; e < TPointMark::kSize; ++e) {
    rw.WriteHeader(kMarkSections[static_cast<std::size_t>(e)]);
    line.clear();
    const std::size_t rows = Table ? std::min(Table->Marks.size(), static_cast<std::size_t>(std::max(Table->RowCount, 0))) : 0;
    for (std::size_t r = 0; r < rows; ++r) {
      const TArray1I& mark = Table->Marks[r];
      const std::size_t at = static_cast<std::size_t>(e);
      line.append(PointMarkText(e, at < mark.size() ? mark[at] : defaults[at])).push_back(' ');
    }
    rw.WriteLine(line);
  }
  return rw.TakeText();
}

bool TData::LoadFromFile(const std::string& fileName, std::string* error) {
  try {
    for (const auto& map : Maps)
      if (map && IsBeingFitted(*map))
        throw TessavoError("The data set " + Name + " cannot be loaded while its map " + map->Name + " is being fitted");
    const std::string bare = FileNameWithoutExt(fileName);
    TDataFileContents d = TDataFileReader(bare + ".tvd", Table).Read(Objects);
    Objects.reserve(Objects.size() + d.Objects.size());

    // Everything is read: from here on nothing fails.
    while (!Maps.empty()) DeleteMap(0);
    Name = bare;
    RecordCount = d.RecordCount;
    Dimension = d.Dimension;
    ExcludeGaps = d.ExcludeGaps;
    FieldNames = std::move(d.FieldNames);
    LogFlags = std::move(d.LogFlags);
    HypTanFlags = std::move(d.HypTanFlags);
    UnitIntFlags = std::move(d.UnitIntFlags);
    SigFlags = std::move(d.SigFlags);
    NormStatLow = std::move(d.NormStatLow);
    NormStatHigh = std::move(d.NormStatHigh);
    Values = std::move(d.Values);
    RecordRows = std::move(d.RecordRows);

    // The script's flags of the table: use flags for the table fields the
    // file lists, normalisation flags from the data field of the same name.
    const int ti = Script && Table ? Script->IndexOfTable(Table) : -1;
    if (ti >= 0) {
      const std::size_t t = static_cast<std::size_t>(ti);
      if (t < Script->UseFlags.size()) {
        TArray1B& use = Script->UseFlags[t];
        for (std::size_t j = 0; j < use.size() && j < d.UseFlags.size(); ++j) use[j] = d.UseFlags[j];
      }
      const std::pair<TArray2B*, const TArray1B*> steps[] = {{&Script->LogFlags, &LogFlags},
                                                             {&Script->HypTanFlags, &HypTanFlags},
                                                             {&Script->UnitIntFlags, &UnitIntFlags},
                                                             {&Script->SigFlags, &SigFlags}};
      for (std::size_t j = 0; j < Table->FieldNames.size(); ++j) {
        const auto k = std::find(FieldNames.begin(), FieldNames.end(), Table->FieldNames[j]);
        if (k == FieldNames.end()) continue;
        const std::size_t f = static_cast<std::size_t>(k - FieldNames.begin());
        for (const auto& [lists, flags] : steps)
          if (t < lists->size() && j < (*lists)[t].size()) (*lists)[t][j] = (*flags)[f];
      }
    }
    UseFlags = std::move(d.UseFlags);

    if (Table)
      for (std::size_t e = 0; e < d.Marks.size(); ++e) {
        if (!d.HasMarks[e]) continue;
        for (std::size_t r = 0; r < d.Marks[e].size() && r < Table->Marks.size(); ++r) {
          TArray1I& mark = Table->Marks[r];
          if (mark.size() < static_cast<std::size_t>(TPointMark::kSize)) {
            const TArray1I defaults = TPointMark::Default();
            mark.insert(mark.end(), defaults.begin() + static_cast<std::ptrdiff_t>(mark.size()), defaults.end());
          }
          mark[e] = d.Marks[e][r];
        }
      }
    for (auto& o : d.Objects) Objects.push_back(std::move(o));

    // Companions that index records or fields and no longer fit the new ones.
    const auto outside = [this](std::int32_t i) { return i < 0 || i >= RecordCount; };
    if (std::any_of(SelRecords.begin(), SelRecords.end(), outside)) ClearSelection();
    if (!Weights.empty() && Weights.size() != static_cast<std::size_t>(RecordCount)) Weights.clear();
    if (std::any_of(AddedValues.begin(), AddedValues.end(),
                    [this](const TArray1S& c) { return c.size() != static_cast<std::size_t>(RecordCount); })) {
      AddedNames.clear();
      AddedValues.clear();
    }
    if (std::any_of(MergeLinks.begin(), MergeLinks.end(), [&](const TArray1I& link) {
          return std::any_of(link.begin(), link.end(), outside);
        }))
      MergeLinks.clear();
    for (TArray1D* f : {&DiscriminantFunction, &RegressionFunction})
      if (!f->empty() && f->size() != static_cast<std::size_t>(Dimension) + 1) f->clear();
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

}  // namespace tessavo
