// The web page of a map view ("Make HTML View" of the map window): the
// view's picture with a client-side image map over it, one circular area per
// data point at the point's window position, and two text boxes below the
// picture that show chosen fields of the record under the mouse.
//
// Record i takes its texts from the data set's own table row RecordRows[i].
// Every text taken from the table goes through two escapes, the script
// string's and the HTML attribute's, and every attribute is quoted, so a
// value holding markup, quotes or script shows as text. Characters outside
// ASCII are written as character references, so the page reads right in any
// encoding. Main thread only (reads the view's matrices of its last drawing).
#pragma once

#include <string>
#include <string_view>

#include "core/comtypes.h"

namespace tessavo {

class TData;
class TVisPoint;

// s as HTML text or quoted attribute value: "&", "<", ">", double quote and
// apostrophe as references, characters outside ASCII as numeric references
// (bytes that are no UTF-8 as U+FFFD).
std::string HtmlText(std::string_view s);

// The body of a single-quoted script string for s: backslash, apostrophe
// and double quote escaped, control characters (line breaks among them),
// "<", ">" and the line and paragraph separators as escapes.
std::string ScriptText(std::string_view s);

// The picture's file name for a page: the page's name with ".jpg" in place
// of its extension ("htmlview.html" gives "htmlview.jpg"), or with
// "_image.jpg" appended when that would be the page itself. Folder kept.
std::string PictureFileFor(const std::string& pageFile);

// What a page left out, for the status bar.
struct THTMLReport {
  int UnplacedPoints = 0;  // points with no window position or no table row
};

class THTMLViewerGenerator {
public:
  int AreaRadius = 5;                 // radius in pixels of every area
  const TVisPoint* Points = nullptr;  // the data points; not owned
  std::string MainField;              // field whose value is each area's alternative text
  TArray1S DescriptionFields;         // shown in the first text box
  TArray1S AdditionalFields;          // shown in the second text box

  // The page for data's table, its picture named PictureSource (a name
  // relative to the page, made safe for a link).
  std::string PageText(const TData& data, const std::string& pictureSource, THTMLReport* report = nullptr) const;

  // Writes Picture (the view's picture, JPEG bytes) beside the page under
  // PictureFileFor(fileName), then the page, each at once (temporary file
  // and rename). Throws TessavoError when there are no points or no table.
  THTMLReport Generate(const std::string& fileName, const TData& data, std::string_view picture) const;
};

}  // namespace tessavo
