/*
 * Writes a map view as an HTML page with an image map and the picture beside it, plus the escapes
 * the page needs. NextCodePoint decodes UTF-8 one code point at a time. HtmlText and ScriptText
 * build on it: HtmlText writes ASCII with references, and ScriptText writes the body of a
 * single-quoted script string. PageText takes each point's texts from its table row, escapes them
 * for the script string first and for the attribute second, and emits one circular area per placed
 * point. Generate builds the page before writing anything, then writes the picture and then the
 * page.
 */
#include "core/export/htmlview.h"

#include <cstdio>
#include <filesystem>

#include "core/numtext.h"
#include "core/io/table.h"
#include "core/io/textio.h"
#include "core/model/dataset.h"
#include "core/scene/scene.h"

namespace tessavo {

namespace {

// The next code point of s at i (advancing i); U+FFFD for a byte that starts
// no valid UTF-8 sequence (one byte taken).
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  // ASCII bytes are returned as they are.
  const auto b0 = static_cast<unsigned char>(s[i]);
  int len = 0;
  char32_t cp = 0;
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  // The sequence is cut short by the end of s.
  if (i + static_cast<std::size_t>(len) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    // Only one byte is consumed on a bad continuation byte, so the byte that broke the sequence is
    // decoded again next time. For example, "\xC3\xA9" gives 0x03<<6 | 0x29 = 0xE9.
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // The smallest code point each length may encode, so overlong forms are turned into U+FFFD. Code
  // points above U+10FFFF and surrogates are also turned into U+FFFD.
  static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += static_cast<std::size_t>(len);
  return cp;
}

std::string Hex(unsigned v, const char* format) {
  // Large enough for the two formats used here.
  char buf[16];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// A picture name as a link: bytes outside the unreserved set percent-encoded.
std::string LinkText(std::string_view name) {
  std::string out;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~')
      out += c;
    else
      out += Hex(u, "%%%02X");
  }
  return out;
}

// The cell of table row `row`, field `field`, without blanks and control
// characters at its ends; empty outside the table.
std::string_view Cell(const TEDataSet& table, int row, int field) {
  if (row < 0 || field < 0 || static_cast<std::size_t>(row) >= table.Cells.size()) return {};
  const auto& cells = table.Cells[static_cast<std::size_t>(row)];
  if (static_cast<std::size_t>(field) >= cells.size()) return {};
  // The view points into the table's own cell, so it is valid only while the table is.
  return TrimText(cells[static_cast<std::size_t>(field)]);
}

}  // namespace

std::string HtmlText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const char32_t c = NextCodePoint(s, i);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (c < 0x80)
          out += static_cast<char>(c);
        else
          out += "&#" + std::to_string(static_cast<unsigned long>(c)) + ";";
    }
  }
  return out;
}

std::string ScriptText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t start = i;
    const char32_t c = NextCodePoint(s, i);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      // Keeps raw "<" and ">" out of script text.
      case '<': out += "\\x3C"; break;
      case '>': out += "\\x3E"; break;
      case 0x2028: out += "\\u2028"; break;
      case 0x2029: out += "\\u2029"; break;
      default:
        if (c < 0x20 || c == 0x7F)
          out += Hex(static_cast<unsigned>(c), "\\x%02X");
        else if (c == 0xFFFD && s.substr(start, i - start) != "\xEF\xBF\xBD")
          out += "\\uFFFD";
        else
          out.append(s.substr(start, i - start));
    }
  }
  return out;
}

std::string PictureFileFor(const std::string& pageFile) {
  std::filesystem::path page(pageFile);
  std::filesystem::path picture = page;
  picture.replace_extension(".jpg");
  // Replacing the extension of a ".jpg" page would give the page's own name. For example, "a.jpg"
  // becomes "a_image.jpg".
  if (picture.filename() == page.filename()) picture = page.parent_path() / (page.stem().string() + "_image.jpg");
  return picture.string();
}

std::string THTMLViewerGenerator::PageText(const TData& data, const std::string& pictureSource,
                                           THTMLReport* report) const {
  if (Points == nullptr) throw TessavoError("The map's view shows no data points");
  if (data.Table == nullptr) throw TessavoError("The data set has no table");
  const TEDataSet& table = *data.Table;

  // The last field named exactly so; the first field when none is.
  int m = 0;
  for (std::size_t f = 0; f < table.FieldNames.size(); ++f)
    if (table.FieldNames[f] == MainField) m = static_cast<int>(f);
  std::vector<int> desc, add;
  for (const std::string& name : DescriptionFields) desc.push_back(table.FieldIndex(name));
  for (const std::string& name : AdditionalFields) add.push_back(table.FieldIndex(name));

  // Filled locally and copied out only at the end, so *report is untouched when an error is
  // thrown.
  THTMLReport rep;
  std::string out;
  out.reserve(1024 + Points->Count() * 200);
  AppendLine(out, "<HTML>");
  AppendLine(out, "<div align=\"center\">");
  // The name is percent-encoded for the link, then escaped for the attribute.
  AppendLine(out, "<img src=\"" + HtmlText(LinkText(pictureSource)) + "\" usemap=\"#mapdis.map\"><br>");
  AppendLine(out, "<br>");
  AppendLine(out, "<form name=\"myform\">");
  // One text-box row per field shown.
  AppendLine(out, "<textarea name=\"display\" COLS=100 ROWS=" + FormatInt(static_cast<long long>(desc.size())) +
                      "></textarea>");
  AppendLine(out, "<textarea name=\"displayadd\" COLS=100 ROWS=" + FormatInt(static_cast<long long>(add.size())) +
                      "></textarea>");
  AppendLine(out, "</form>");
  AppendLine(out, "</div>");
  AppendLine(out, "<script language=\"javascript\">");
  AppendLine(out, "function showtext(txt){");
  AppendLine(out, "document.myform.display.value = txt");
  AppendLine(out, "}");
  AppendLine(out, "</script>");
  AppendLine(out, "<script language=\"javascript\">");
  AppendLine(out, "function showtextadd(txt){");
  AppendLine(out, "document.myform.displayadd.value = txt");
  AppendLine(out, "}");
  AppendLine(out, "</script>");
  AppendLine(out, "<map name=\"mapdis.map\">");

  const std::size_t n = Points->Count();
  for (std::size_t i = 0; i < n; ++i) {
    int x = 0, y = 0;
    // Points beyond RecordRows get no row and are counted as unplaced.
    const int row = i < data.RecordRows.size() ? data.RecordRows[i] : -1;
    if (row < 0 || static_cast<std::size_t>(row) >= table.Cells.size() ||
        !Points->GetWindowPos(static_cast<int>(i), x, y)) {
      ++rep.UnplacedPoints;
      continue;
    }
    std::string d, a;
    for (std::size_t k = 0; k < desc.size(); ++k)
      d += ScriptText(DescriptionFields[k]) + " : " + ScriptText(Cell(table, row, desc[k])) + "\\n";
    for (const int f : add) a += ScriptText(Cell(table, row, f)) + "\\n";
    std::string line = "<area shape=\"circle\" alt=\"";
    line += HtmlText(Cell(table, row, m));
    line += "\" coords=\"";
    line += FormatInt(x) + "," + FormatInt(y) + "," + FormatInt(AreaRadius);
    line += "\" onMouseOver=\"showtext('";
    // The browser removes the HTML escape before running the script, so the script sees the
    // ScriptText form.
    line += HtmlText(d);
    line += "');showtextadd('";
    line += HtmlText(a);
    line += "');\" onMouseOut=\"showtext('');showtextadd('');\">";
    AppendLine(out, line);
  }
  AppendLine(out, "</map>");
  AppendLine(out, "</HTML>");
  if (report != nullptr) *report = rep;
  return out;
}

THTMLReport THTMLViewerGenerator::Generate(const std::string& fileName, const TData& data,
                                           std::string_view picture) const {
  // The picture sits in the page's folder, so the page refers to it by file name only.
  const std::string pictureFile = PictureFileFor(fileName);
  THTMLReport report;
  // The page is built first, so a thrown error leaves no files written.
  const std::string page =
      PageText(data, std::filesystem::path(pictureFile).filename().string(), &report);
  // Written before the page, so the page never refers to a picture that has not been written yet.
  WriteFileAtomic(pictureFile, picture);
  WriteFileAtomic(fileName, page);
  return report;
}

}  // namespace tessavo
