// Map files (.tvm): one map of a data set as a keyword text file (rwfile.h),
// so that a fitted map can be shown and fitted further without being
// initialised again. TData::SaveMap and TData::LoadMap (declared in
// dataset.h) work on the data set's current map; the project file writes and
// reads one map file per map that has a grid.
//
// Sections, in writing order (each followed by an empty line unless said
// otherwise):
//   DATAFILENAME    the data set's name
//   TABLENAME       the name of the data set's table
//   DIMENSION       the data set's field count
//   INITIALIZATION  RANDOM, COORD or MAINCOMP with a trailing blank, Size and
//                   Epsilon in fixed 10.5 form with a blank between, TRUE or
//                   FALSE for Noise
//   ELASTICITY      Lambda and Mu, fixed 10.5, a blank between
//   DISCRETE        TRUE or FALSE
//   SMOOTHNESS      an integer
//   TONES           the number of tone pairs, then one line "a b" per pair
//   GRIDTYPE        CIRCLE for a circle grid, RECTANGULAR for every other
//                   grid, then NumCol and NumRow right-aligned in 5
//                   characters each; a map without a grid ends here
//   GRIDDEPTH       only for three-dimensional grids: NumDep
//   NODES, EDGES, RIBS, TRIANGLES
//                   the counts, right-aligned in 5 (two empty lines follow
//                   TRIANGLES)
//   TETRAHEDRA      only for three-dimensional grids: their count
//   GRIDNODES       one line per node, fixed 15.10 values each followed by a
//                   blank
//   GRIDEDGES, GRIDRIBS
//                   node indices right-aligned in 5, each followed by a blank
//   GRIDNODES2D     the first two internal coordinates of every node
//   GRIDNODES3D     only for three-dimensional grids: all three
//   GRIDTRIANGLES   as the edges
//   GRIDTETRAHEDRA  only for three-dimensional grids
//   GRIDEP, GRIDRP  one line of coefficients each, no empty line after them
//   MAINCOMPS       the principal components, one line per row
// Spherical, hexagonal and torus grids are stored as rectangular ones with
// their explicit lists and read back as such (GridType 0); shorter keys
// stand before the keys that contain them.
//
// Reading checks everything before the map is touched: the dimension must be
// the data set's, the sizes must fit the node count, every edge, rib,
// triangle and tetrahedron index must name a node and every list its
// coefficients; a file that fails any check (or a value that is not a number
// where one must stand) throws TessavoError and leaves the map as it was.
//
// Main thread only; the map must not be fitted while it is read.
#pragma once

#include <string>

namespace tessavo {

class TData;
class TMap;

// The map file name that a map file routine uses for fileName: its
// directory and extension dropped, ".tvm" appended.
std::string MapFileName(const std::string& fileName);

// The text of the map file of map, a map of data (CR LF line ends). Throws
// TessavoError for a grid whose lists or node vectors do not fit together or
// do not fit the data set, since such a file could not be read back.
std::string MapFileText(const TData& data, const TMap& map);

// Reads a map file's text into map, which must belong to a data set and must
// not be fitted. Every field the file stores is replaced, the work arrays,
// basis, mean and elastic matrices are rebuilt; without MAINCOMPS the first
// three principal components of the data (with the record weights) and their
// mean are computed. The map's Name is left to the caller. Throws
// TessavoError, with the map unchanged, for a file that cannot be read
// back completely.
void ReadMapText(std::string text, TMap& map);
// ReadMapText of the file at path (taken as given).
void ReadMapFile(const std::string& path, TMap& map);

}  // namespace tessavo
