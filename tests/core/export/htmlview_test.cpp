// The HTML image-map page: the whole page of a small view line for line, the
// escapes of the script strings and the HTML texts (read back by Python's
// own HTML parser), the fields chosen, and the files written.
#include "core/export/htmlview.h"

#include <gtest/gtest.h>

#include "../pyrun.h"
#include "../tempdir.h"
#include "core/io/textio.h"
#include "plotfixture.h"

namespace tessavo {
namespace {

// Builds the expected page as lines. The fixed head carries the picture name and the row counts of
// the two text areas, then come the given area tags in order, then the closing map and HTML tags.
std::vector<std::string> Page(const std::string& picture, int descRows, int addRows,
                              const std::vector<std::string>& areas) {
  std::vector<std::string> p = {
      "<HTML>",
      "<div align=\"center\">",
      "<img src=\"" + picture + "\" usemap=\"#mapdis.map\"><br>",
      "<br>",
      "<form name=\"myform\">",
      "<textarea name=\"display\" COLS=100 ROWS=" + std::to_string(descRows) + "></textarea>",
      "<textarea name=\"displayadd\" COLS=100 ROWS=" + std::to_string(addRows) + "></textarea>",
      "</form>",
      "</div>",
      "<script language=\"javascript\">",
      "function showtext(txt){",
      "document.myform.display.value = txt",
      "}",
      "</script>",
      "<script language=\"javascript\">",
      "function showtextadd(txt){",
      "document.myform.displayadd.value = txt",
      "}",
      "</script>",
      "<map name=\"mapdis.map\">",
  };
  p.insert(p.end(), areas.begin(), areas.end());
  p.push_back("</map>");
  p.push_back("</HTML>");
  return p;
}

// Two records on swapped table rows at (10, 20) and (30, 40); row 1's name
// holds markup, quotes and an apostrophe, with blanks and a tab around it.
struct TwoRecords : PlotFixture {
  THTMLViewerGenerator g;
  // A 300 x 200 view with the fields Name, a and b. Record 0 is at (10, 20) on table row 1 and
  // record 1 is at (30, 40) on row 0, so the first area tag comes from row 1's cells.
  TwoRecords() : PlotFixture(300, 200, {{10, 20}, {30, 40}}, {1, 0}, 2, {"Name", "a", "b"}) {
    Table->Cells[1][0] = "  O'Brien <b>\"x\" & co\t";
    // The generator takes each record's window position, for the area coordinates, from the
    // fixture's point object.
    g.Points = &Points;
  }
};

TEST(HTMLViewTest, WholePageLineForLine) {
  TwoRecords fx;
  fx.g.MainField = "Name";
  fx.g.DescriptionFields = {"a", "name"};  // found without regard to case
  fx.g.AdditionalFields = {"b"};
  fx.g.AreaRadius = 7;
  // With two description fields and one additional field, the expected text areas get ROWS=2 and
  // ROWS=1.
  const std::string text = fx.g.PageText(fx.Data, "htmlview.jpg");
  // The alt text is the main field, trimmed of its blanks and tab, then HTML-escaped. Inside
  // onMouseOver each string is first script-escaped and then HTML-escaped for the attribute, so
  // the apostrophe ends up as \&#39;. Each description line is "field : value\n", while additional
  // fields give their value and "\n" only.
  const std::vector<std::string> areas = {
      "<area shape=\"circle\" alt=\"O&#39;Brien &lt;b&gt;&quot;x&quot; &amp; co\" coords=\"10,20,7\" "
      "onMouseOver=\"showtext('a : r1f1\\nname : O\\&#39;Brien \\x3Cb\\x3E\\&quot;x\\&quot; &amp; co\\n');"
      "showtextadd('r1f2\\n');\" onMouseOut=\"showtext('');showtextadd('');\">",
      "<area shape=\"circle\" alt=\"r0f0\" coords=\"30,40,7\" "
      "onMouseOver=\"showtext('a : r0f1\\nname : r0f0\\n');showtextadd('r0f2\\n');\" "
      "onMouseOut=\"showtext('');showtextadd('');\">",
  };
  EXPECT_EQ(text, CrLfLines(Page("htmlview.jpg", 2, 1, areas)));
}

// With no description or additional fields, both text areas get ROWS=0 and the mouse-over shows
// empty strings. Without AreaRadius set, the radius is 5.
TEST(HTMLViewTest, NoFieldsCheckedAndMainFieldOfNoName) {
  TwoRecords fx;
  // The main field is named exactly (letter case counts); otherwise the
  // first field, and the last of equal names.
  struct Case {
    std::string main;
    std::string alt0;
  } cases[] = {{"name", "O&#39;Brien &lt;b&gt;&quot;x&quot; &amp; co"}, {"nothing", "O&#39;Brien &lt;b&gt;&quot;x&quot; &amp; co"}, {"b", "r1f2"}};
  for (const Case& c : cases) {
    fx.g.MainField = c.main;
    const std::string text = fx.g.PageText(fx.Data, "p.jpg");
    EXPECT_NE(text.find("ROWS=0></textarea>\r\n<textarea name=\"displayadd\" COLS=100 ROWS=0></textarea>"),
              std::string::npos);
    EXPECT_NE(text.find("<area shape=\"circle\" alt=\"" + c.alt0 + "\" coords=\"10,20,5\" "
                        "onMouseOver=\"showtext('');showtextadd('');\" onMouseOut=\"showtext('');showtextadd('');\">"),
              std::string::npos)
        << c.main;
  }
  // "b" now names both field 0 and field 2. The expected alt r1f2 shows that the last of the equal
  // names is used.
  fx.Table->FieldNames = {"b", "a", "b"};
  fx.g.MainField = "b";
  EXPECT_NE(fx.g.PageText(fx.Data, "p.jpg").find("alt=\"r1f2\""), std::string::npos);
}

// Record i sits at window (i + 1, 2i + 1) on table row 149 - i. The n-th area must therefore carry
// alt r(149 - n)f0 with coords n + 1, 2n + 1, 5. For example, n = 0 gives alt r149f0 at 1,1,5, and
// n = 149 gives r0f0 at 150,299,5.
TEST(HTMLViewTest, OneAreaPerRecordInRecordOrder) {
  std::vector<std::pair<int, int>> at;
  TArray1I rows;
  for (int i = 0; i < 150; ++i) {
    at.push_back({i + 1, 2 * i + 1});
    rows.push_back(149 - i);
  }
  PlotFixture fx(400, 400, at, rows, 150);
  THTMLViewerGenerator g;
  g.Points = &fx.Points;
  g.MainField = "a";
  const std::string text = g.PageText(fx.Data, "p.jpg");
  const std::size_t open = text.find("<map name=\"mapdis.map\">\r\n");
  const std::size_t close = text.find("</map>\r\n</HTML>\r\n");
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(close, std::string::npos);
  std::size_t at0 = open, count = 0;
  // Walks each "<area " between the map's opening and closing tags. Since at0 holds the previous
  // match, EXPECT_GT proves the positions strictly increase.
  for (std::size_t p = text.find("<area ", open); p != std::string::npos && p < close; p = text.find("<area ", p + 1)) {
    const std::string expect = "<area shape=\"circle\" alt=\"r" + std::to_string(149 - count) + "f0\" coords=\"" +
                               std::to_string(count + 1) + "," + std::to_string(2 * count + 1) + ",5\"";
    EXPECT_EQ(text.compare(p, expect.size(), expect), 0) << count;
    EXPECT_GT(p, at0);
    at0 = p;
    ++count;
  }
  // One area for each of the 150 records, with none dropped or repeated.
  EXPECT_EQ(count, 150u);
}

// HtmlText turns < > " ' & into entities and each well-formed multi-byte UTF-8 sequence into its
// decimal reference. Each malformed byte becomes &#65533;, so the two-byte C0 80 gives two of
// them.
TEST(HTMLViewTest, EscapesOfScriptAndHtml) {
  const std::pair<const char*, const char*> html[] = {
      {"plain", "plain"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"a\"b'c&d", "a&quot;b&#39;c&amp;d"},
      {"\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80", "&#1046;&#8364;&#128512;"},
      {"bad \xFF byte \xC0\x80", "bad &#65533; byte &#65533;&#65533;"},
  };
  for (const auto& [in, out] : html) EXPECT_EQ(HtmlText(in), out) << in;
  const std::pair<const char*, const char*> script[] = {
      {"plain", "plain"},
      {"it's \"q\" \\", "it\\'s \\\"q\\\" \\\\"},
      {"</script><b>", "\\x3C/script\\x3E\\x3Cb\\x3E"},
      {"line\r\nbreak\ttab\x01", "line\\r\\nbreak\\x09tab\\x01"},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\\u2028\\u2029"},
      {"\xD0\x96 \xFF", "\xD0\x96 \\uFFFD"},
  };
  for (const auto& [in, out] : script) EXPECT_EQ(ScriptText(in), out) << in;
}

TEST(HTMLViewTest, HtmlParserReadsTheValuesBack) {
  // Python's HTML parser reads the attributes back; the script strings,
  // unescaped as a script engine does, give the cells unchanged.
  TwoRecords fx;
  // The cell mixes a script tag, both quote kinds, a backslash, an ampersand, a closing textarea
  // tag and non-ASCII text. Cell [1][1] tries to end the showtext string and run code.
  const std::string nasty = "<script>window.hit=1</script> \"q\" 'a' \\ & </textarea> \xD0\x96";
  fx.Table->Cells[1][0] = nasty;
  fx.Table->Cells[1][1] = "x'); window.hit=1; ('";
  fx.g.MainField = "Name";
  fx.g.DescriptionFields = {"Name", "a"};
  fx.g.AdditionalFields = {"a"};
  TempDir dir;
  // The picture name holds a blank, which the img src must carry as %20.
  const std::string page = dir.Write("page.html", fx.g.PageText(fx.Data, "p q.jpg"));
  const std::string script = R"PY(
import sys, html.parser
class P(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out = []
    def handle_starttag(self, tag, attrs):
        if tag in ('area', 'img'):
            self.out.append(dict(attrs))
def js(call, name):
    # the single-quoted argument of name('...'), unescaped as a script engine does
    i, s = call.index(name + "('") + len(name) + 2, ''
    simple = {'n': '\n', 'r': '\r', 't': '\t', "'": "'", '"': '"', '\\': '\\'}
    while call[i] != "'":
        if call[i] != '\\':
            s += call[i]; i += 1
        elif call[i + 1] == 'x':
            s += chr(int(call[i + 2:i + 4], 16)); i += 4
        elif call[i + 1] == 'u':
            s += chr(int(call[i + 2:i + 6], 16)); i += 6
        else:
            s += simple[call[i + 1]]; i += 2
    return s
p = P()
p.feed(open(sys.argv[1], encoding='ascii').read())
area = p.out[1]
for text in (p.out[0]['src'], area['alt'], js(area['onmouseover'], 'showtext'),
             js(area['onmouseover'], 'showtextadd')):
    print(text.encode('utf-8').hex())
)PY";
  int status = 0;
  // The script reads the page as ASCII, so any raw non-ASCII byte in it makes Python fail with a
  // nonzero status. p.out[0] is the img tag and p.out[1] the first area, which is record 0 on row
  // 1.
  const std::string out = RunPython(dir, script, page, &status);
  ASSERT_EQ(status, 0) << out;
  // Mirrors Python's bytes.hex(): two lowercase digits per byte, plus the newline that print adds.
  auto hex = [](const std::string& s) {
    static const char* digits = "0123456789abcdef";
    std::string r;
    for (const char c : s) {
      r += digits[static_cast<unsigned char>(c) >> 4];
      r += digits[static_cast<unsigned char>(c) & 15];
    }
    return r + "\n";
  };
  // The expected output is the img src, then the alt equal to the cell unchanged, then the
  // showtext string with both description lines, then the showtextadd string holding only the
  // value of a.
  const std::string expect = hex("p%20q.jpg") + hex(nasty) + hex("Name : " + nasty + "\na : x'); window.hit=1; ('\n") +
                             hex("x'); window.hit=1; ('\n");
  EXPECT_EQ(out, expect);
}

TEST(HTMLViewTest, PictureBesidePageAndBothWrittenAtOnce) {
  // The picture takes the page's name with its last extension replaced by .jpg. A page already
  // ending in .jpg gets "_image" added instead, and a name without an extension just gains .jpg.
  const std::pair<const char*, const char*> names[] = {
      {"/d/htmlview.html", "/d/htmlview.jpg"},
      {"page", "page.jpg"},
      {"/d/shot.jpg", "/d/shot_image.jpg"},
      {"/d/a.b.htm", "/d/a.b.jpg"},
  };
  for (const auto& [page, picture] : names) EXPECT_EQ(PictureFileFor(page), picture) << page;

  TwoRecords fx;
  TempDir dir;
  const std::string file = dir.File("view.html");
  // Generate writes the given picture bytes beside the page. The page names the picture by its
  // bare file name, exactly as PageText does.
  const THTMLReport report = fx.g.Generate(file, fx.Data, "JPEGBYTES");
  EXPECT_EQ(report.UnplacedPoints, 0);
  EXPECT_EQ(ReadFileBytes(dir.File("view.jpg")), "JPEGBYTES");
  EXPECT_EQ(ReadFileBytes(file), fx.g.PageText(fx.Data, "view.jpg"));

  // Records without a table row or a place get no area; no points or no
  // table is refused before anything is written.
  fx.Data.RecordRows = {5};
  // RecordRows now holds only row 5, outside the two-row table, and both records are reported as
  // unplaced.
  EXPECT_EQ(fx.g.Generate(file, fx.Data, "J").UnplacedPoints, 2);
  // This generator has no Points set.
  THTMLViewerGenerator none;
  EXPECT_THROW(none.Generate(dir.File("none.html"), fx.Data, "J"), TessavoError);
  TData noTable;
  EXPECT_THROW(fx.g.Generate(dir.File("none.html"), noTable, "J"), TessavoError);
  // Neither refused call left a page or a picture behind.
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.html")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.jpg")));
}

}  // namespace
}  // namespace tessavo
