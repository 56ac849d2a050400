/*
 * Validates projection-pursuit settings, runs the whitening and vector search of an EFastICA on a
 * record table, and formats its log and loading lines. TPursuitRun does the same on its own
 * thread: the constructor checks the settings and draws random start vectors before the thread
 * starts. Log lines and the final outcome are posted through the dispatcher, so handlers run on
 * the main thread in posting order. The stop_ flag is shared with the EFastICA through StopFlag,
 * and the destructor sets it and then joins the thread.
 */
#include "core/analysis/pursuitrun.h"

#include <utility>

#include "core/numtext.h"
#include "core/maps/calcthread.h"
#include "core/model/dataset.h"
#include "core/numerics/vectors.h"

namespace tessavo {

namespace {

// Cuts by bytes, not characters: Cut("0.123456", 5) gives "0.123".
std::string Cut(std::string text, std::size_t n) {
  if (text.size() > n) text.resize(n);
  return text;
}

}  // namespace

// Returns "" when the settings can run, else the first refusal in check order. NewDim is widened
// to signed first so that a negative value fails the "at least one" test before the unsigned
// comparisons. VecNum and StartVectors are checked only when vectors are searched.
std::string PursuitSettingsRefusal(const TPursuitSettings& s, std::size_t fields, std::size_t records) {
  const auto n = static_cast<long long>(s.NewDim);
  if (fields == 0 || records == 0) return "The data set has no records to search.";
  if (n < 1) return "Keep at least one dimension.";
  if (static_cast<unsigned long long>(n) > fields)
    return "The data set has " + std::to_string(fields) + " fields: at most " + std::to_string(fields) +
           " dimensions can be kept, not " + std::to_string(n) + ".";
  if (static_cast<unsigned long long>(n) > records)
    return "The data set has " + std::to_string(records) + " records: at most " + std::to_string(records) +
           " dimensions can be kept, not " + std::to_string(n) + ".";
  if (!s.OnlyWhite) {
    if (s.VecNum < 1) return "Calculate at least one vector.";
    if (s.VecNum > s.NewDim)
      return "At most " + std::to_string(s.NewDim) + " vectors can be found in " + std::to_string(s.NewDim) +
             " dimensions, not " + std::to_string(s.VecNum) + ".";
  }
  if (s.SamplePercent < 1 || s.SamplePercent > 100) return "The sample size must be 1 to 100 % of all records.";
  if (s.MaxIterations < 1) return "Allow at least one iteration.";
  if (s.ContrastKind != 0 && s.ContrastKind != 1) return "Choose a method.";
  // Extra start vectors beyond VecNum pass, but each one must have exactly NewDim components.
  if (!s.OnlyWhite && !s.StartVectors.empty()) {
    if (s.StartVectors.size() < static_cast<std::size_t>(s.VecNum))
      return "The start vectors are fewer than the vectors asked for.";
    for (const TArray1D& v : s.StartVectors)
      if (v.size() != static_cast<std::size_t>(s.NewDim))
        return "The start vectors have " + std::to_string(v.size()) + " components, not " +
               std::to_string(s.NewDim) + ".";
  }
  return std::string();
}

std::string ContrastText(double v) { return Cut(FormatGeneral(v), 5); }

// Log row i holds B, A and the iteration count in that order; a row shorter than three entries
// gives "".
std::string PursuitVectorLine(const EFastICA& ica, std::size_t i) {
  if (i >= ica.Log.size() || ica.Log[i].size() < 3) return std::string();
  const TArray1D& l = ica.Log[i];
  return "B:" + ContrastText(l[0]) + " A:" + ContrastText(l[1]) + " I:" + std::to_string(static_cast<long long>(l[2]));
}

// Counts UTF-8 characters by their lead byte, so "Größe" with width 10 keeps 5 characters and adds
// 5 spaces. A sequence cut off at the end of the text is dropped. chars never exceeds width, so
// the padding count cannot wrap.
std::string FitText(const std::string& text, std::size_t width) {
  std::string out;
  std::size_t chars = 0, i = 0;
  while (i < text.size() && chars < width) {
    std::size_t len = 1;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    if (i + len > text.size()) break;
    out.append(text, i, len);
    i += len;
    ++chars;
  }
  out.append(width - chars, ' ');
  return out;
}

// Each line is the field name fitted to 10 characters, then one 5-byte entry per direction. The
// entry is that field's component mapped back to table units; it is "Nan" when the value is
// missing or the direction is too short.
TArray1S PursuitLoadingLines(const EProjectionPursuit& r, const TData& data) {
  TArray1S lines;
  const std::size_t fields = static_cast<std::size_t>(std::max(data.Dimension, 0));
  for (std::size_t j = 0; j < fields; ++j) {
    std::string line = FitText(j < data.FieldNames.size() ? data.FieldNames[j] : std::string(), 10);
    for (const TArray1D& d : r.Directions) {
      const double v = j < d.size() ? data.InverseTransform(static_cast<int>(j), d[j]) : MissingValue();
      line += " " + Cut(IsMissing(v) ? std::string("Nan") : FormatGeneral(v), 5);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Validates again, so the function can also be called directly. With OnlyWhite the whitening basis
// serves as both directions and vectors, and Calculate is skipped.
void RunPursuit(const TArray2D& records, const TPursuitSettings& s, EFastICA& ica,
                const std::function<void(const std::string&)>& log) {
  const std::size_t fields = records.empty() ? 0 : records[0].size();
  if (std::string why = PursuitSettingsRefusal(s, fields, records.size()); !why.empty()) throw TessavoError(why);
  ica.SamplePercent = s.SamplePercent;
  ica.MaxIterations = s.MaxIterations;
  ica.ContrastKind = s.ContrastKind;
  ica.StartVectors = s.StartVectors;
  ica.Prepare(records, s.NewDim);
  log(ica.IsWhite() ? "The data is white..." : "The data isn't white...");
  log("Calculate...");
  if (s.OnlyWhite) {
    ica.Directions = ica.Basis;
    ica.Vectors = ica.Basis;
    return;
  }
  ica.Calculate(s.VecNum);
  for (std::size_t i = 0; i < ica.Log.size(); ++i) log(PursuitVectorLine(ica, i));
}

// Refusals throw here, in the caller's thread, before any thread exists. The thread starts last
// because Execute reads every member set above.
TPursuitRun::TPursuitRun(const TArray2D& records, TPursuitSettings settings, TMainThreadDispatcher& dispatcher,
                         TLogHandler onLog, TDoneHandler onDone)
    : records_(records),
      settings_(std::move(settings)),
      dispatcher_(dispatcher),
      onLog_(std::move(onLog)),
      onDone_(std::move(onDone)) {
  const std::size_t fields = records.empty() ? 0 : records[0].size();
  if (std::string why = PursuitSettingsRefusal(settings_, fields, records.size()); !why.empty())
    throw TessavoError(why);
  if (!settings_.OnlyWhite && settings_.StartVectors.empty()) {
    settings_.StartVectors.resize(static_cast<std::size_t>(settings_.VecNum));
    for (TArray1D& v : settings_.StartVectors) RandomUnitVector(settings_.NewDim, v);
  }
  ica_ = std::make_shared<EFastICA>();
  ica_->StopFlag = &stop_;
  if (onLog_) onLog_("Whitening data...");
  thread_ = std::thread([this] { Execute(); });
}

// Setting stop_ first lets a running search end early, so the join does not wait for the whole
// calculation.
TPursuitRun::~TPursuitRun() {
  Stop();
  if (thread_.joinable()) thread_.join();
}

void TPursuitRun::Stop() { stop_ = true; }

// The log handler and dispatcher are copied into locals, so the posted closures hold their own
// copies and never touch this.
void TPursuitRun::Execute() {
  std::string failure;
  bool stopped = false;
  const TLogHandler onLog = onLog_;
  TMainThreadDispatcher& d = dispatcher_;
  try {
    RunPursuit(records_, settings_, *ica_, [&](const std::string& line) {
      if (onLog) d.Post([onLog, line] { onLog(line); });
    });
  } catch (const TPursuitStopped&) {
    stopped = true;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "Projection pursuit failed.";
  }
  // A stop requested after the search finished still reports the run as stopped.
  if (stop_ && failure.empty()) stopped = true;
  std::shared_ptr<EFastICA> result;
  // Only a finished run hands back its EFastICA, and StopFlag is cleared so the result no longer
  // points at this object's flag.
  if (!stopped && failure.empty()) {
    result = ica_;
    result->StopFlag = nullptr;
  }
  // The end reaches the main thread after every log line; Running() turns
  // false right before the handler.
  d.Post([running = running_, onDone = onDone_, result, failure, stopped] {
    running->store(false);
    if (onDone) onDone(result, failure, stopped);
  });
}

}  // namespace tessavo
