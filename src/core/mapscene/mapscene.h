// Map scene building: TMap::Update and its parts (defined in mapscene.cpp)
// turn a map and its own data set into the arrays of the map's layers, which
// the map's view draws:
//
//   layer 0 "Datasets"  Points  the records as markers (table marks, the
//                               selection's colours and sizes), or
//                       Lines   one polyline through the records in record
//                               order (TimeSeries), else the merge links of
//                               the last hierarchical clustering;
//                       Solids  the data set's additional solids;
//   layer 1 "Net"       Points  the nodes, Lines the edges;
//   layer 2 "Coloring"  Polygons the coloured map surface (smoothness,
//                               relief, colour bands, rainbow or grey).
//
// Coordinate systems (TMap::ViewType): 0 the data fields Axes, 1 the map's
// principal components Axes, 2 the map's internal coordinates (a spherical
// grid as two discs side by side), 4 the directions Axes of the data set's
// projection-pursuit result PPIndex. Any other value leaves the records and
// the nodes as they are. A view whose source is not there (no components,
// no such projection-pursuit result, no grid nodes) is drawn in data
// coordinates for that update, and the installed TSceneMessages is told why.
//
// Everything reads the map's own data set (TMap::Data) and draws into the
// map's own view, whether or not the map is the current one. Row i of the
// record markers always belongs to record i: a record that cannot be placed
// (a gap in a displayed field) keeps its row, with both marker flags 0.
//
// The projections of the records onto the map are cached in
// TMap::Projections and recomputed only when ProjectionsValid is clear or
// the grid's nodes, the record count or the projector changed since.
//
// Threading: user-interface thread; the work inside is spread over all
// cores. While a worker fits the map its nodes are read only at a hand-over,
// when the worker waits for the main thread between two passes (a
// TFitHandOver on the stack says so): outside one, TMap::Update and its
// parts build nothing but ask for what they would build (TMap::AskedScene),
// and the next hand-over builds it with what the fit changed, from the nodes
// of one iteration (UpdateFittedScene, UpdateAskedScene); the end of the run
// builds what is still asked. So a view command changes the view of a
// running fit without stopping it or reading nodes half written. Errors:
// nothing is thrown; a surface too fine to build is left empty and reported.
#pragma once

#include <cstdint>
#include <string>

#include "core/comtypes.h"

namespace tessavo {

class TMap;
class TSphericalGrid;

// Where the scene building tells the user why it drew something other than
// asked (the main window shows it in its status bar). Called in the thread
// that runs Update.
class TSceneMessages {
public:
  virtual ~TSceneMessages() = default;
  virtual void ShowMessage(const std::string& text) = 0;
};

// Installs the receiver of the scene building's messages (nullptr: none).
void SetSceneMessages(TSceneMessages* messages);
TSceneMessages* GetSceneMessages();

// Messages of the views drawn in data coordinates instead.
inline constexpr const char* kNoComponentsMessage =
    "The map has no principal components yet: it is shown in data coordinates.";
inline constexpr const char* kNoPursuitMessage =
    "The data set has no such projection pursuit result: the map is shown in data coordinates.";
inline constexpr const char* kNoGridMessage =
    "The map has no grid yet: it is shown in data coordinates.";

// The parts of a map's scene (TMap::AskedScene holds a set of them).
inline constexpr std::uint8_t kSceneRecords = 1;   // TMap::UpdatePoints
inline constexpr std::uint8_t kSceneNet = 2;       // TMap::UpdateNet
inline constexpr std::uint8_t kSceneColoring = 4;  // TMap::UpdateColoring
inline constexpr std::uint8_t kSceneObjects = 8;   // TMap::UpdateObjects
inline constexpr std::uint8_t kSceneWhole = 15;    // TMap::Update

// Brings up to date what a fit changes as it moves the nodes: the net, the
// coloured surface, and the records where the view places them by their
// projections onto the map (internal coordinates), and with them whatever
// was asked for since the last hand-over (TMap::AskedScene). The records
// elsewhere and the solids are left as the last TMap::Update built them, so
// when nothing but the nodes changed since then the scene equals the one a
// full Update builds. A fit's redraws between its passes call this; its
// start and end update everything.
void UpdateFittedScene(TMap& m);
// The scene of a redraw handed over by a fit's worker waiting between two
// passes: the whole scene (the run's first redraw) or what the fit changed
// and what was asked for (UpdateFittedScene), under a TFitHandOver.
void UpdateHandedOverScene(TMap& m, bool whole);

// Marker shape of the nodes and of the points of the two-disc picture.
inline constexpr int kNodeShape = 5;
inline constexpr int kTwoDiscShape = 1;
// The integer stored per vertex of the net's lines.
inline constexpr int kNetLineStyle = 3;

// The flat two-disc picture of a spherical grid: three points per grid
// triangle t (rows 3t .. 3t + 2), at the internal coordinates of its corners
// moved by TriangleShift[t], with z = Scale times the corner node's value in
// Field (z = 0 when Field is -1 or the node has no such value); Corners[3t + k]
// is the node of corner k. Pairs holds, triangle by triangle, the sides 0-1,
// 1-2, 2-0 that are edges of the grid in either direction.
void TwoDiscPicture(const TSphericalGrid& Grid, int Field, double Scale, TArray2D& Points, TArray1I& Corners,
                    TArray2I& Pairs);

}  // namespace tessavo
