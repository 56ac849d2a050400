// A small reader of VRML 2.0 text for the tests of the VRML export: it
// tokenises the file, parses every node with its fields (nested nodes, DEF
// and USE, bracketed lists, single values) and checks what a VRML browser
// needs of the nodes the export writes: known node types in the fields that
// take them, field values of the right kind and arity, coordinate indices
// within their point list, and a colour per point where colours go per
// vertex. It counts spheres, line sets and face sets. Written for the tests,
// independent of the writer; needs no test framework.
#pragma once

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessavo::testing {

// Result of a read: Ok only when the whole text parsed and passed the checks, else Error holds the
// first failure; the counts include nodes checked before that failure.
struct TVrmlSummary {
  bool Ok = false;
  std::string Error;
  int Spheres = 0, LineSets = 0, FaceSets = 0, Viewpoints = 0, Backgrounds = 0;
};

class TVrmlReader {
public:
  // Parses and checks the text on a fresh reader and returns its summary, so parse failures come
  // back in the summary rather than as exceptions.
  static TVrmlSummary Read(std::string_view text) {
    TVrmlReader r(text);
    r.Run();
    return r.out_;
  }

private:
  struct TNode {
    std::string Type;
    std::map<std::string, std::vector<std::string>> Numbers;  // numeric and boolean fields
    // Node-valued fields with their children in order; the pointers point into nodes_, or through
    // USE at an earlier DEF node.
    std::map<std::string, std::vector<const TNode*>> Children;
  };

  explicit TVrmlReader(std::string_view text) : text_(text) {}

  // Keeps only the first message, tagged with the token index, then unwinds to Run by throwing an
  // int, so callers never go on after a failure.
  void Fail(const std::string& why) {
    if (out_.Error.empty()) out_.Error = why + " (token " + std::to_string(pos_) + ")";
    throw 0;
  }

  // Splits the text into tokens: '#' starts a comment to the end of the line, spaces and commas
  // only separate, and each brace or bracket is a token of its own. So "point[0 0 0,1 2 3]" gives
  // point, [, six numbers and ].
  void Tokenise() {
    std::size_t i = 0;
    while (i < text_.size()) {
      const char c = text_[i];
      if (c == '#') {
        while (i < text_.size() && text_[i] != '\n') ++i;
      } else if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
        ++i;
      } else if (c == '{' || c == '}' || c == '[' || c == ']') {
        tokens_.emplace_back(1, c);
        ++i;
      } else {
        std::size_t j = i;
        while (j < text_.size() && !std::isspace(static_cast<unsigned char>(text_[j])) &&
               std::string_view("{}[],#").find(text_[j]) == std::string_view::npos)
          ++j;
        tokens_.emplace_back(text_.substr(i, j - i));
        i = j;
      }
    }
  }

  static bool IsNumber(const std::string& t) {
    if (t.empty()) return false;
    char* end = nullptr;
    std::strtod(t.c_str(), &end);
    // The whole token must convert, and any n or N is refused, which rules out forms such as nan
    // and inf that strtod accepts.
    return end == t.c_str() + t.size() && t.find_first_of("nN") == std::string::npos;
  }
  static bool IsInteger(const std::string& t) {
    // Called only on tokens IsNumber accepted, so t is never empty here. Accepts an optional sign
    // and at least one digit, so "1.0" and "1e2" fail.
    std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (i >= t.size()) return false;
    for (; i < t.size(); ++i)
      if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    return true;
  }
  static bool IsName(const std::string& t) {
    if (t.empty() || std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '-' || t[0] == '+' || t[0] == '.')
      return false;
    for (char c : t)
      if (static_cast<unsigned char>(c) <= 0x20 || std::string_view("\"'#,.[\\]{}").find(c) != std::string_view::npos)
        return false;
    return true;
  }

  // Past the last token this returns an empty string, which matches no bracket or number, so loops
  // stop and the next Take reports the end of file.
  const std::string& Peek() {
    static const std::string none;
    return pos_ < tokens_.size() ? tokens_[pos_] : none;
  }
  std::string Take() {
    if (pos_ >= tokens_.size()) Fail("unexpected end of file");
    return tokens_[pos_++];
  }
  void Expect(const std::string& t) {
    if (Take() != t) Fail("expected " + t);
  }

  // What each node type's fields hold: "n<k>" numbers in groups of k,
  // "i" integers, "b" one boolean, or the node types a node field takes.
  static const std::map<std::string, std::map<std::string, std::string>>& Fields() {
    static const std::map<std::string, std::map<std::string, std::string>> f = {
        {"Viewpoint", {{"position", "n3"}}},
        {"Background", {{"skyColor", "n3"}}},
        {"Shape", {{"geometry", "IndexedLineSet IndexedFaceSet Sphere"}, {"appearance", "Appearance"}}},
        {"IndexedLineSet",
         {{"coord", "Coordinate"}, {"color", "Color"}, {"colorPerVertex", "b"}, {"coordIndex", "i"}}},
        {"IndexedFaceSet",
         {{"coord", "Coordinate"},
          {"color", "Color"},
          {"colorPerVertex", "b"},
          {"solid", "b"},
          {"coordIndex", "i"}}},
        {"Coordinate", {{"point", "n3"}}},
        {"Color", {{"color", "n3"}}},
        {"Transform", {{"scale", "n3"}, {"translation", "n3"}, {"children", "Shape"}}},
        {"Appearance", {{"material", "Material"}}},
        {"Material", {{"diffuseColor", "n3"}}},
        {"Sphere", {}},
    };
    return f;
  }

  // Reads one node, possibly named by DEF, or resolves a USE to the same node without reading or
  // counting it again. The name is registered only after the closing brace, so a USE of it inside
  // its own body fails.
  const TNode* Node() {
    std::string t = Take();
    if (t == "USE") {
      const std::string name = Take();
      auto it = defs_.find(name);
      if (it == defs_.end()) Fail("USE of an undefined name " + name);
      return it->second;
    }
    std::string def;
    if (t == "DEF") {
      def = Take();
      if (!IsName(def)) Fail("bad DEF name " + def);
      t = Take();
    }
    auto type = Fields().find(t);
    if (type == Fields().end()) Fail("unknown node " + t);
    nodes_.emplace_back(std::make_unique<TNode>());
    TNode& n = *nodes_.back();
    n.Type = t;
    Expect("{");
    while (Peek() != "}") {
      const std::string field = Take();
      auto kind = type->second.find(field);
      if (kind == type->second.end()) Fail("unknown field " + field + " of " + t);
      if (n.Numbers.count(field) || n.Children.count(field)) Fail("field given twice: " + field);
      const std::string& k = kind->second;
      if (k == "b") {
        const std::string v = Take();
        if (v != "TRUE" && v != "FALSE") Fail("not a boolean: " + v);
        n.Numbers[field] = {v};
      } else if (k == "i" || k[0] == 'n') {
        std::vector<std::string>& values = n.Numbers[field];
        const bool list = Peek() == "[";
        if (list) Take();
        while (IsNumber(Peek())) {
          values.push_back(Take());
          // Without brackets an n<k> field takes exactly k numbers, so "position 0 0 10" stops
          // after the 10; an unbracketed i field keeps taking numbers until a non-number.
          if (!list && k[0] == 'n' && values.size() == static_cast<std::size_t>(k[1] - '0')) break;
        }
        if (list) Expect("]");
        for (const std::string& v : values)
          if (k == "i" && !IsInteger(v)) Fail("not an integer in " + field + ": " + v);
        // For point [0 0 0 1 1], five values are not a multiple of three and fail; an empty
        // bracketed list passes, since only an unbracketed field must have a value.
        if (k[0] == 'n' && values.size() % static_cast<std::size_t>(k[1] - '0') != 0)
          Fail("values of " + field + " are not in groups of " + k.substr(1));
        if (!list && values.empty()) Fail("no value for " + field);
      } else {
        std::vector<const TNode*>& children = n.Children[field];
        const bool list = Peek() == "[";
        if (list) Take();
        // Without brackets the loop runs once and reads exactly one child; with brackets it reads
        // children until "]".
        do {
          if (list && Peek() == "]") break;
          const TNode* child = Node();
          // Padding both strings with spaces matches whole type names only, so a type passes only
          // if it is listed for the field.
          if ((" " + k + " ").find(" " + child->Type + " ") == std::string::npos)
            Fail(child->Type + " in field " + field + " of " + t);
          children.push_back(child);
        } while (list);
        if (list) Expect("]");
      }
    }
    Expect("}");
    Check(n);
    if (!def.empty()) defs_[def] = &n;
    return &n;
  }

  // Number of triples in childField of the first node in field, or zero when either is absent.
  static std::size_t Count(const TNode& n, const std::string& field, const std::string& childField) {
    auto c = n.Children.find(field);
    if (c == n.Children.end() || c->second.empty()) return 0;
    auto v = c->second[0]->Numbers.find(childField);
    return v == c->second[0]->Numbers.end() ? 0 : v->second.size() / 3;
  }

  void Check(const TNode& n) {
    if (n.Type == "Sphere") ++out_.Spheres;
    if (n.Type == "Viewpoint") ++out_.Viewpoints;
    if (n.Type == "Background") ++out_.Backgrounds;
    if (n.Type != "IndexedLineSet" && n.Type != "IndexedFaceSet") return;
    ++(n.Type == "IndexedLineSet" ? out_.LineSets : out_.FaceSets);
    const std::size_t points = Count(n, "coord", "point");
    auto idx = n.Numbers.find("coordIndex");
    if (idx != n.Numbers.end())
      for (const std::string& v : idx->second) {
        const long i = std::strtol(v.c_str(), nullptr, 10);
        // -1 ends a polyline or face and is allowed; with four points, 0 to 3 pass while 4 and -2
        // fail. Without a coord node points is 0, so any index but -1 fails.
        if (i < -1 || (i >= 0 && static_cast<std::size_t>(i) >= points)) Fail("coordIndex " + v + " outside the points");
      }
    auto perVertex = n.Numbers.find("colorPerVertex");
    // Checked only when colorPerVertex is given as TRUE; then the first Color node needs at least
    // one triple per point.
    if (perVertex != n.Numbers.end() && perVertex->second[0] == "TRUE" && Count(n, "color", "color") < points)
      Fail("fewer colours than points");
  }

  void Run() {
    try {
      // The header must be the first 15 bytes; the tokeniser then skips it as an ordinary #
      // comment.
      if (text_.substr(0, 15) != "#VRML V2.0 utf8") Fail("no VRML 2.0 header");
      Tokenise();
      while (pos_ < tokens_.size()) Node();
      out_.Ok = true;
    } catch (int) {
      out_.Ok = false;
    }
  }

  std::string_view text_;
  std::vector<std::string> tokens_;
  std::size_t pos_ = 0;
  // Owns every parsed node; unique_ptr keeps each node's address stable as the vector grows, which
  // Children and defs_ rely on.
  std::vector<std::unique_ptr<TNode>> nodes_;
  std::map<std::string, const TNode*> defs_;
  TVrmlSummary out_;
};

}  // namespace tessavo::testing
