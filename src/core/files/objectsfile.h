// Objects files (.tvo): the additional spheres and cylinders of a data set,
// one object per line of blank-separated words.
//
//   name SPHERE x1 .. xn radius R G B [texture]
//   name CYLINDER a1 .. an b1 .. bn r1 r2 R G B
//   name CYLINDER CONNECT name1 name2 r1 r2 R G B
//
// n is the data set's dimension; numbers are decimal with "." as separator;
// R, G and B are whole numbers from 0 to 255 (colour R + 256 G + 65536 B).
// The kind word is compared in any letter case, and only lines that hold
// "SPHERE" or "CYLINDER" somewhere (any case) are looked at.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/scene/scene.h"

namespace tessavo {

// The objects of the file, in line order. A CONNECT cylinder joins the
// centres (first geometry rows) of the last objects of those names among
// Existing and the lines before it. Lines of another kind, with too few
// words, or naming an object that does not exist are skipped. Throws
// TessavoError when the file cannot be read, a number does not convert or a
// colour component lies outside 0..255.
TAddObjectList ReadObjectsFile(const std::string& fileName, int dimension, const TAddObjectList& existing);

// Writes the objects so that ReadObjectsFile gives them back (texture
// indices and visibility are not written): numbers in the general 15-digit
// form, blanks inside names written as "_" (a name is one word), an empty
// name as "_". Atomic; throws TessavoError when the file cannot be written.
void WriteObjectsFile(const std::string& fileName, const TAddObjectList& objects);

}  // namespace tessavo
