// Elastic maps of a data set and their display layers.
//
// A TMap is one elastic map fitted into the records of its data set (TData,
// its owner): the grid of nodes, the fitting parameters and energies, the
// display settings, its layers of scene objects, its three-dimensional view
// model (TVisMap) and its annotation labels. A TLayer is one display layer:
// four scene objects (points, lines, polygons, solids) that the scene
// building fills and the view draws.
//
// Life of a map: TData::AddMap makes it (stopped, no grid, no layers); Init
// (mapinit.cpp) turns it into a ready-to-fit map of the chosen grid type, or
// the map file reader fills in a grid; the worker thread of a fit runs the
// elastic iterations on it; the data set frees it.
//
// Ownership: a map owns its layers, its grid and its view; a layer owns its
// scene objects. The view's scene list holds, after RecreateView, the scene
// objects of layer L at positions 4L (points), 4L + 1 (lines), 4L + 2
// (polygons) and 4L + 3 (solids). Freeing a layer takes its objects out of
// the view's list.
//
// Threading: everything runs in the user-interface thread, except the fit:
// its worker thread writes the nodes, the work arrays, the energies and the
// counters and reads Stop once per iteration. Stop is atomic because both
// threads write it; the other fields are handed over by the synchronous
// progress call and the end of the run. So while a worker fits the map the
// scene is built only at such a hand-over: Update and its parts called
// outside one ask for the parts instead (AskedScene, see mapscene.h); the
// elasticities set meanwhile are written by the next hand-over
// (SetFitLambda, SetFitMu) and a window reads the nodes of the last one
// (ReadableNodes); see TFitHandOver at the end of this file.
//
// Errors: Init throws TessavoError for settings that no map can be made from
// (see there) and leaves the map as it was; the other operations raise
// nothing.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/comtypes.h"
#include "core/grids/grids.h"
#include "core/io/presets.h"
#include "core/scene/scene.h"
#include "core/serial.h"
#include "core/scene/vismap.h"
#include "core/scene/wincolor.h"

namespace tessavo {

class TData;
class TMap;
struct TElasticWork;

// The system's button-face colour: the background of every new map view.
// The user interface sets it from its palette at start-up.
extern TColor ButtonFaceColor;

// Names of the standard layers, in their order.
inline constexpr const char* kLayerDatasets = "Datasets";
inline constexpr const char* kLayerNet = "Net";
inline constexpr const char* kLayerColoring = "Coloring";
// The colouring layer's name when Init adds layers to a map that had one.
inline constexpr const char* kLayerColorings = "Colorings";
inline constexpr const char* kLayerObjects = "Objects";

// Kinds of scene object in a layer; the object of layer L, kind K is item
// 4L + K of the view's scene list.
inline constexpr int kLayerPoints = 0;
inline constexpr int kLayerLines = 1;
inline constexpr int kLayerPolygons = 2;
inline constexpr int kLayerSolids = 3;

// One display layer of a map.
class TLayer {
public:
  TLayer(TMap* owner, std::string name);
  // Frees the four scene objects (each leaves the view list that holds it).
  ~TLayer();
  TLayer(const TLayer&) = delete;
  TLayer& operator=(const TLayer&) = delete;

  // Sets Visible and the Visible flag of Points, Lines and Polygons (the
  // solids keep theirs).
  void SetVisible(std::uint8_t value);

  TMap* Owner = nullptr;
  std::string Name;
  std::unique_ptr<TVisPoint> Points;
  std::unique_ptr<TVisLine> Lines;
  std::unique_ptr<TVisPol> Polygons;
  std::unique_ptr<TVisGeom> Solids;
  std::uint8_t Visible = 0;
};

// Columns of an annotation row (TArray1S of four strings): the record
// number (decimal), the font size in points (decimal), the frame flag "Y" or
// "N" and the label text; an empty text means no label.
inline constexpr int kAnnotRecord = 0;
inline constexpr int kAnnotFontSize = 1;
inline constexpr int kAnnotFrame = 2;
inline constexpr int kAnnotText = 3;

// How records are placed on the map (the map's Projector byte).
inline constexpr std::uint8_t kProjectorProject = 0;
inline constexpr std::uint8_t kProjectorNearestNode = 1;

// What the view shows (the map's ViewType byte).
inline constexpr std::uint8_t kViewData = 0;
inline constexpr std::uint8_t kViewComponents = 1;
inline constexpr std::uint8_t kViewInternal = 2;
inline constexpr std::uint8_t kViewPursuit = 4;

// Defaults of a new map.
inline constexpr double kDefaultMapEps = 1e-5;
inline constexpr std::int32_t kDefaultMaxNumIter = 10000;
// MaxNumIter that sets no limit.
inline constexpr std::int32_t kNoIterationLimit = -1;
inline constexpr double kDefaultCorrRadius = 0.25;
inline constexpr double kViewStartDistance = -30.0;

// The five default colour bands: row b = (b/5, (b+1)/5, v, v) with v the
// integer nearest to 255b/4 (halves to even) divided by 255.
TArray2D DefaultTones();
// N colour bands dividing [0, 1] equally: row i = (i/n, (i+1)/n, L, L) with
// L the integer nearest to 255i/(n-1) (halves to even) divided by 255, so
// the first band has level 0 and the last level 1; one band has level 0.
// None for n < 1.
TArray2D ToneRows(int n);

// Where Init takes the principal components of the data from: the data
// matrix, the record weights and the count asked for (-1: ask the user) in;
// the components (one per row) and their mean out. Returns the count
// computed or kComponentsAbandoned (pca.h) when the user cancelled. The
// default calls PrincipalComponents with the installed prompt.
using TComponentSource = std::function<int(const TArray2D& data, const TArray1D& weights, int count,
                                           TArray2D& components, TArray1D& mean)>;

// The unit vector along u - v·(|u|²/(u·v)), which is orthogonal to u; false
// (and W unchanged) when u and v are parallel or perpendicular, so that no
// such direction can be computed from them.
bool OrthogonalDirection(const TArray1D& u, const TArray1D& v, TArray1D& w);

// One point of a map's error curves: the approximation error and the two
// energies after one iteration, at position X of the curves.
struct TFitPoint {
  double X = 0, MSE = 0, Stretching = 0, Bending = 0;
  bool operator==(const TFitPoint&) const = default;
};

class TMap : public TSerialObject {
public:
  // A map without grid and layers, with the defaults of a new map: stopped,
  // Eps 1e-5, MaxNumIter 10000, axes (0, 1, 2), the default tones, label
  // field 0, and a fresh view.
  TMap();
  // Frees the layers (their scene objects leave the view), the view and the
  // grid, in this order.
  ~TMap();
  TMap(const TMap&) = delete;
  TMap& operator=(const TMap&) = delete;

  int LayerCount() const { return static_cast<int>(Layers.size()); }
  // The current layer, or nullptr when CurrentLayer is outside the list.
  TLayer* CurrentLayerObject() const;

  // Appends a layer named Name and makes it current; resets Smoothness to 1
  // and CorrRadius to 0.25. The view learns of it at the next RecreateView.
  TLayer& AddLayer(const std::string& name);
  // Frees layer I and closes the gap; CurrentLayer becomes the last layer
  // (-1 when none is left). Does nothing without layers or for an index
  // outside the list.
  void DeleteLayer(int i);

  // Replaces the view by a fresh one with the map's working defaults: the
  // stored hover and selection handlers, a rotate event that does nothing,
  // the annotation painting as view-changed event, no shift, camera distance
  // -30, all axes shown, orthographic projection, the button-face
  // background, the rotate tool; then the scene objects of every layer in
  // order and the marker tables built, turned and scaled.
  void RecreateView();

  // Rebuilds the scene of the layers: UpdatePoints, UpdateNet,
  // UpdateColoring, UpdateObjects in this order. Each part may be called
  // alone; the scene building fills them in. While a worker fits the map
  // and does not wait at a hand-over, each only asks for its part
  // (AskedScene), which the next hand-over builds.
  void Update();
  void UpdatePoints();
  void UpdateNet();
  void UpdateColoring();
  void UpdateObjects();
  // Projections := the internal coordinates of every record's projection
  // (Projector: 0 onto the map, 1 the nearest node) and ProjectionsValid := 1,
  // unless they are valid already and the grid's nodes, the record count and
  // the projector are those they were computed for. Nothing without a grid
  // with nodes or a data set.
  void RefreshProjections();
  // Grey rows of the density of Projections (KernelDensity2D with radius
  // CorrRadius) at FlatVertices, the vertices of the flat surface mesh;
  // computed again only when the projections, the vertices or the radius
  // changed since the last call. Call RefreshProjections first.
  const TArray2D& ProjectionDensity(const TArray2D& flatVertices);
  // Draws the annotation labels over the view (asks the view's window for a
  // drawing; the labels are placed when the scene has been drawn); the view
  // calls it after every change of the camera.
  void PaintAnnotations();
  // The labels of the annotation rows with a text, in list order, each at the
  // window position of its record's marker: "Small Fonts" below size 8, else
  // "MS Sans Serif". Rows whose record has no marker are skipped; a record number or font size that is not a whole number
  // ends the list there.
  std::vector<TViewLabel> AnnotationLabels() const;
  // Window position (Y from the top) of point Index of the view's first
  // scene object (the records of layer 0) as last drawn; false when there is
  // no such point or view.
  bool PointWindowPos(int Index, int& X, int& Y) const;
  // Moves every node of a flat rectangular map to the weighted mean of the
  // records whose projection lies in the node's window in internal
  // coordinates (1/rows by 1/columns of the grid), weight hx·hy − s² for a
  // squared distance s; a coordinate keeps its value where no record with
  // that value falls in the window. The elastic matrices and the energy are
  // left alone; the caller redraws. Throws TessavoError for other grids.
  void FlatTuning();
  // Writes one line per label field (LabelFields, in order) for every record
  // of the data set's selection, in selection order: the record's own table
  // cell of that field, a text field in double quotes (CellLineText), lines
  // ending in CR LF. Records and fields that name nothing are passed over; an
  // empty selection gives an empty file. The file is written whole through a
  // temporary file; throws TessavoError, leaving the old file, on failure.
  void WriteSelectedToFile(const std::string& FileName) const;

  // --- initialisation (mapinit.cpp) ---

  // Makes the map ready to fit from GridType, NumRow, NumCol, NumDep,
  // Initialization, Size, Noise and Epsilon: Lambda = Mu = 1, Relief 0,
  // Smoothness 1, the standard layers (four on a map without layers, "Net",
  // "Colorings", "Objects" on a map with one, none otherwise), NumComps
  // principal components of the data (-1 asks the user), a new grid of the
  // chosen type, the work arrays, a random basis and the mean, the nodes
  // placed, the optional noise, and the elastic matrices; the error curves
  // emptied. The view is not re-created and the fit is not started.
  // Answers false, with the map unchanged, when the user cancelled the
  // component count. Throws TessavoError, with the map unchanged, when the
  // map has no data set or the data set no fields or records, while the
  // stop flag is clear or a worker still holds the map (Fitting), for a
  // grid type without grid class, grid sizes the grid cannot be made from, a
  // principal-component placement with Size 0 or noise with Epsilon 0.
  bool Init(int NumComps, const TComponentSource& source = {});

  // N := the grid's node count; the grid's Dimension := the length of node
  // 0; TaxonSizes N zeros, Taxons N empty rows (the partition fills row n
  // with the records of node n), SystemMatrix the N x N zero matrix, RHS and Solution
  // N zeros. Nothing happens without a grid.
  void AllocateWorkArrays();
  // Basis1, Basis2 := a random orthonormal pair (the generator is seeded
  // from the clock first; a pair that cannot be made orthogonal is drawn
  // again; in one dimension Basis2 is 0); Mean and MeanCopy := the mean of
  // the present values of each field over all records (0 for a field
  // without any). Nothing happens without a data set.
  void PrepareBasis();
  // The grid's stretching and bending matrices.
  void BuildElasticMatrices();

  // --- fields ---

  TGridType GridType = gtRectangular;
  std::unique_ptr<TRectangularGrid> Grid;  // nullptr until Init or the map file
  std::int32_t Smoothness = 0;             // refinement level of the surface mesh
  double CorrRadius = 0;                   // kernel radius of the density colourings
  std::uint8_t Projector = kProjectorProject;
  std::int32_t CurrentLayer = 0;
  std::int32_t NumCol = 0, NumRow = 0, NumDep = 0;  // grid sizes for Init
  std::int32_t NodeCount = 0;                       // N of the work arrays
  TSparseMatrix SystemMatrix;                       // N x N, on the grid's pattern
  TArray2D Projections;                             // [record][3] internal coordinates
  std::atomic<std::uint8_t> ProjectionsValid{0};  // cleared by the fit's worker
  std::uint8_t UseWeights = 0;
  TArray1I TaxonSizes;   // [node]
  TArray1D TaxonWeights; // [node]
  TArray2I TonePairs;    // [n][2], kept for the map file only
  std::uint8_t Discrete = 0;
  TArray2I Taxons;  // [node][slot] record indices of each node's taxon
  double Lambda = 0;
  double Eps = kDefaultMapEps;
  double Mu = 0;
  double Size = 0;     // divisor of the span of the initial map
  double Epsilon = 0;  // divisor of the initial noise
  std::vector<std::unique_ptr<TLayer>> Layers;
  TData* Data = nullptr;  // owner
  TArray1D RHS, Solution;  // [node]
  TArray1D Mean;           // [field] mean of the data
  TArray1D MeanCopy;       // the second copy of Mean
  TArray1D Basis1, Basis2, Basis3;
  TArray2D Components;  // principal components, one per row
  std::string Name;
  std::atomic<std::uint8_t> Stop{1};  // the running fit ends when nonzero
  std::atomic<bool> Fitting{false};   // a worker thread is fitting the map (calcthread.h)
  // What the worker fitting the map keeps between its passes (calcthread.h);
  // nullptr when no worker runs. A progress handler may hand it to CalcEnergy
  // (the worker waits meanwhile), so the worker's own energy pass after the
  // iteration takes over the records' assignment instead of searching again.
  TElasticWork* FitWork = nullptr;
  // The records' assignment of a fit's last pass, lent while its worker
  // waits at a hand-over (TFitHandOver, below): RefreshProjections takes the
  // nearest nodes from it when it still holds for the nodes and records.
  // Main thread only; nullptr outside such a redraw.
  const TElasticWork* LentAssignment = nullptr;
  // A fit's worker waits at a hand-over (TFitHandOver, below): the
  // scene may be built from the nodes. Main thread only.
  bool HandedOver = false;
  // The parts of the scene (kScene..., mapscene.h) asked for while a worker
  // fitted the map outside a hand-over, built at the next one. Main thread
  // only.
  std::uint8_t AskedScene = 0;
  // Lambda and Mu set while a worker fitted the map outside a hand-over
  // (SetFitLambda, SetFitMu below): the worker reads Lambda and Mu
  // during its passes, so the next hand-over or the end of the run writes
  // them. Main thread only.
  std::optional<double> AskedLambda, AskedMu;
  // A copy of the nodes taken at a hand-over for a window that reads them
  // while the worker writes them (ReadableNodes below): asked for by
  // NodeCopyAsked, taken by the next hand-over, valid while HandOvers still
  // equals NodeCopyAt. Main thread only; emptied at the end of the run.
  TArray2D NodeCopy;
  bool NodeCopyAsked = false;
  std::uint64_t HandOvers = 0, NodeCopyAt = 0;
  std::uint8_t Noise = 0;
  TMapInit Initialization = mRandom;  // how Init places the nodes (the map file's INITIALIZATION word)
  std::function<void()> OnProgress;           // called once per iteration
  // The error curves of the map's last fit, as the windows that follow a fit
  // drew them (the map panel, the automatic creation window); empty for a
  // map never fitted, emptied by Init. Main thread only; not stored in files.
  std::vector<TFitPoint> FitCurves;
  double PrevEnergy = 0, MSE = 0, Bending = 0, Stretching = 0, Energy = 0;
  double Relief = 0;
  std::uint8_t ViewType = kViewData;
  std::int32_t PPIndex = 0;
  std::unique_ptr<TVisMap> VisMap;
  std::int32_t ColoringMode = 0;
  TArray2D Tones;                // [band] = {low, high, value, value}
  TArray1I LabelFields{0};       // table fields of hints and selected records
  std::uint8_t TimeSeries = 0;
  std::uint8_t TaxonSizeMarks = 0;
  std::function<void(const TArray1I&)> OnHoverHandler;
  std::function<void(const TArray1I&)> OnSelectHandler;
  std::uint8_t Method = 0;
  std::string DataFileName;
  std::int32_t Iteration = 0;
  std::int32_t MaxNumIter = kDefaultMaxNumIter;
  std::int32_t PartitionTime = 0, SolveTime = 0;  // milliseconds
  std::array<std::int32_t, 3> Axes{0, 1, 2};
  std::uint8_t GrayScheme = 0;
  TArray2S Annotations;  // [label][4], see kAnnot*
  std::int32_t GrowthCount = 0;

private:
  void OnRotateView(TVisMap&) {}

  // What Projections were computed from (see RefreshProjections).
  struct TProjectionSource {
    const TNetGrid* Grid = nullptr;
    std::uint64_t NodesHash = 0;
    std::size_t Records = 0;
    std::uint8_t Projector = 0;
    bool operator==(const TProjectionSource&) const = default;
  };
  TProjectionSource projectionSource_;
  std::uint64_t projectionGeneration_ = 0;  // counts the computations of Projections

  // What the last ProjectionDensity was computed from, and its rows.
  struct TDensitySource {
    std::uint64_t Generation = 0;
    std::uint64_t VerticesHash = 0;
    std::size_t Vertices = 0;
    double Radius = 0;
    bool operator==(const TDensitySource&) const = default;
  };
  TDensitySource densitySource_;
  TArray2D density_;
  bool densityValid_ = false;
};

// ---- the hand-over of a running fit (see Threading above) ----

// Marks the time a fit's worker waits for the main thread between two
// passes (in the main thread, on the stack of the handed-over call): the map
// is whole, so its scene may be built from the nodes, and the records'
// assignment of the worker's last pass is lent (TMap::LentAssignment). The
// outermost one also writes the elasticities set meanwhile
// (TakeAskedElasticities) and takes the node copy asked for (ReadableNodes).
class TFitHandOver {
public:
  explicit TFitHandOver(TMap& m);
  ~TFitHandOver();
  TFitHandOver(const TFitHandOver&) = delete;
  TFitHandOver& operator=(const TFitHandOver&) = delete;

private:
  TMap& m_;
  bool handedOver_;
  const TElasticWork* lent_;
};

// Builds the parts asked for while the map was fitted (TMap::AskedScene) and
// forgets them; true when there were any. At a hand-over or after the run.
// Defined with the scene building (mapscene.cpp), as Update is.
bool UpdateAskedScene(TMap& m);

// The elasticities a user sets for the map's fit (the map panel's lambda
// and mu). With no worker fitting the map, or at a hand-over, they are
// written at once; otherwise the worker may be reading them, so they are
// kept (TMap::AskedLambda, AskedMu) and the next hand-over writes them, or
// the end of the run: the fit takes them from its next pass on, each pass
// with one value throughout.
void SetFitLambda(TMap& m, double lambda);
void SetFitMu(TMap& m, double mu);
// Writes the elasticities kept by SetFitLambda and SetFitMu. A hand-over
// and the end of the run call this.
void TakeAskedElasticities(TMap& m);

// The nodes of the map as a window may read them now: the grid's own with
// no worker fitting the map or at a hand-over; while the worker runs, the
// copy taken at the last hand-over (the nodes the scene drawn then was built
// from), asking for a fresh copy at the next one each time. Nullptr when
// there is no such copy yet (the map has no grid, or no hand-over took one
// since the last was asked for): the window shows nothing until it asks
// again after the next hand-over.
const TArray2D* ReadableNodes(TMap& m);

}  // namespace tessavo
