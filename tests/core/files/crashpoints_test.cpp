// Every crash point of a save and of the recoveries after it, enumerated
// rather than hunted. Every file operation of a save and of a recovery goes
// through fileops (io/fileops.h), whose observer counts them: a child
// process that ends itself before operation n is a save killed exactly
// there. For each layout of a project's files:
//   level 0: the save runs once unkilled (N operations), then once killed
//            before each operation n = 1..N;
//   level 1: each folder this leaves is opened (the open recovers) once
//            unkilled (M operations), then killed before each m = 1..M;
//   level 2: the same once more on each folder level 1 left;
// and each folder reached is finally opened unkilled and checked: the
// project's files wholly old or wholly new (or, only where the journal
// cannot be verified as this user's, left as they are with a notice that
// names the journal), never a clean open over mixed files, no file outside
// the save's own changed, nothing left behind, the open never refused.
// Folders are remembered by what they hold: one already explored at a level
// is not explored again.
//
// TESSAVO_CRASH_RECORDS (records of the table, default 12) and
// TESSAVO_CRASH_LEVELS (levels of killed recoveries, default 2) widen it
// for runs by hand; TESSAVO_CRASH_LAYOUTS (letters, e.g. "bi") picks
// layouts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/files/mapfile.h"
#include "core/files/projectfile.h"
#include "core/io/fileops.h"
#include "core/io/rwfile.h"
#include "core/io/savecommit.h"
#include "core/io/savekey.h"
#include "core/io/table.h"
#include "core/io/textio.h"
#include "core/model/context.h"
#include "core/model/project.h"
#include "core/numerics/parallel.h"
#include "../tempdir.h"
#include "mapfixture.h"

namespace tessavo {
namespace {

namespace fs = std::filesystem;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// ---------------------------------------------------------------------------
// Folder states

// An entry of a folder tree: a file ('f', its bytes, permissions and the
// first path of the tree that is the same file, when it has several names),
// a symbolic link ('l', its target) or a folder ('d').
struct Node {
  char kind = 'f';
  std::string bytes;
  unsigned mode = 0;
  std::string sameAs;
  bool operator==(const Node&) const = default;
};
using Tree = std::map<std::string, Node>;

// Everything under root (hidden entries too), links not followed.
Tree Capture(const fs::path& root) {
  Tree tree;
  std::map<std::pair<dev_t, ino_t>, std::string> first;
  std::vector<std::string> names;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    names.push_back(it->path().lexically_relative(root).string());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const fs::path path = root / name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    Node n;
    n.mode = st.st_mode & 07777;
    if (S_ISLNK(st.st_mode)) {
      n.kind = 'l';
      n.bytes = fs::read_symlink(path).string();
    } else if (S_ISDIR(st.st_mode)) {
      n.kind = 'd';
    } else {
      n.bytes = ReadFileBytes(path.string());
      if (st.st_nlink > 1) {
        auto [at, fresh] = first.emplace(std::make_pair(st.st_dev, st.st_ino), name);
        if (!fresh) n.sameAs = at->second;
      }
    }
    tree[name] = n;
  }
  return tree;
}

void WriteRaw(const fs::path& path, const std::string& bytes, unsigned mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::fchmod(fd, mode);
  ::close(fd);
}

// Makes root hold exactly the tree (files of several names linked again).
void Restore(const Tree& tree, const fs::path& root) {
  fs::remove_all(root);
  fs::create_directories(root);
  for (const auto& [name, n] : tree) {
    const fs::path path = root / name;
    if (n.kind == 'd') fs::create_directory(path);
    else if (n.kind == 'l') fs::create_symlink(n.bytes, path);
    else if (!n.sameAs.empty()) ASSERT_EQ(::link((root / n.sameAs).c_str(), path.c_str()), 0) << path;
    else WriteRaw(path, n.bytes, n.mode);
  }
}

// The text with the process id and random word of every temporary name
// (".~PID.WORD.") and the tag of every journal taken out, so that folders
// that differ only in those compare equal.
std::string Normalised(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  for (std::size_t i = 0; i < s.size();) {
    if (s.compare(i, 2, ".~") == 0) {
      std::size_t j = i + 2;
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
      if (j > i + 2 && j + 17 < s.size() + 1 && s[j] == '.') {
        std::size_t k = j + 1;
        while (k < s.size() && k < j + 17 && hex(s[k])) ++k;
        if (k == j + 17) {
          out += ".~*";
          i = k;
          continue;
        }
      }
    }
    if (s.compare(i, 4, "tag ") == 0 && i + 4 + 64 <= s.size() &&
        std::all_of(s.begin() + static_cast<long>(i) + 4, s.begin() + static_cast<long>(i) + 68, hex)) {
      out += "tag *";
      i += 68;
      continue;
    }
    out += s[i++];
  }
  return out;
}

// What a folder state is remembered by.
std::string StateKey(const Tree& tree) {
  std::vector<std::string> parts;
  for (const auto& [name, n] : tree)
    parts.push_back(Normalised(name) + '\0' + n.kind + Normalised(n.bytes) + '\0' + Normalised(n.sameAs) + '\0' +
                    std::to_string(n.mode));
  std::sort(parts.begin(), parts.end());
  std::string key;
  for (const std::string& p : parts) key += p + '\1';
  return key;
}

// The files of the folder and of sub/ that are not hidden, read through
// links ("<dangling>" for a link to nothing), by their names there.
std::map<std::string, std::string> Visible(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const fs::path& dir : {root, root / "sub"}) {
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (name[0] == '.' || e.is_directory()) continue;
      const std::string rel = dir == root ? name : "sub/" + name;
      std::error_code ec;
      files[rel] = fs::exists(e.path(), ec) ? ReadFileBytes(e.path().string()) : "<dangling>";
    }
  }
  return files;
}

// The hidden entries of the folder and of sub/.
std::vector<std::string> Hidden(const fs::path& root) {
  std::vector<std::string> names;
  for (const fs::path& dir : {root, root / "sub"}) {
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (name[0] == '.') names.push_back(dir == root ? name : "sub/" + name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The process id in a temporary name (".NAME.~PID.WORD.tmp" or ".journal"), 0 when none.
pid_t PidOf(const std::string& name) {
  const std::size_t at = name.rfind(".~");
  if (at == std::string::npos) return 0;
  return static_cast<pid_t>(std::atol(name.c_str() + at + 2));
}

// ---------------------------------------------------------------------------
// Runs in child processes, stopped before an operation

struct Counter {
  long count = 0, killAt = 0;
  std::vector<std::string>* log = nullptr;
  std::string root;
  int fd = -1;  // told the operation the process ends before
};

const char* OpName(fileops::TOp op) {
  switch (op) {
    case fileops::TOp::Create: return "create";
    case fileops::TOp::Write: return "write";
    case fileops::TOp::FlushFile: return "flush file";
    case fileops::TOp::FlushFolder: return "flush folder";
    case fileops::TOp::Link: return "link";
    case fileops::TOp::Rename: return "rename to";
    case fileops::TOp::Unlink: return "unlink";
  }
  return "?";
}

void Observe(fileops::TOp op, const char* name, void* context) {
  auto& c = *static_cast<Counter*>(context);
  const bool kill = ++c.count == c.killAt;
  if (!kill && c.log == nullptr) return;
  std::string n = name;
  if (n.rfind(c.root, 0) == 0) n = n.substr(c.root.size());
  const std::string what = std::string(OpName(op)) + (n.empty() ? "" : " " + n);
  if (kill) {
    const std::string said = "killed before " + what;
    (void)!::write(c.fd, said.data(), said.size());
    ::_exit(9);
  }
  c.log->push_back(what);
}

struct Outcome {
  bool killed = false, hung = false;
  std::string killedBefore;  // the operation
  long ops = 0;
  bool ok = false;
  std::string error, unread;
  std::string read;  // of an open: what it read (Fingerprint)
  pid_t pid = 0;
  std::vector<std::string> log;
};

void PutField(std::string& out, const std::string& s) { out += std::to_string(s.size()) + ":" + s; }
std::string TakeField(const std::string& in, std::size_t& at) {
  const std::size_t colon = in.find(':', at);
  if (colon == std::string::npos) return {};
  const std::size_t n = std::stoul(in.substr(at, colon - at));
  at = colon + 1 + n;
  return in.substr(colon + 1, n);
}

// Runs fn in a child process that ends before operation killAt (0: none);
// fn sets ok, error and unread. With a log, the operations are named
// (relative to root).
Outcome RunChild(const std::function<void(Outcome&)>& fn, long killAt, bool log, const std::string& root,
                 const char* configFolder = nullptr) {
  int ends[2];
  if (::pipe(ends) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    ::alarm(60);
    if (configFolder != nullptr) ::setenv("XDG_CONFIG_HOME", configFolder, 1);
    SetHardwareThreads(1);
    Outcome o;
    Counter c;
    c.killAt = killAt;
    c.root = root + "/";
    c.fd = ends[1];
    if (log) c.log = &o.log;
    fileops::SetObserver(Observe, &c);
    try {
      fn(o);
    } catch (const std::exception& e) {
      o.ok = false;
      o.error = std::string("threw: ") + e.what();
    }
    fileops::SetObserver(nullptr, nullptr);
    std::string out;
    PutField(out, std::to_string(c.count));
    PutField(out, o.ok ? "1" : "0");
    PutField(out, o.error);
    PutField(out, o.unread);
    PutField(out, o.read);
    for (const std::string& l : o.log) PutField(out, l);
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t w = ::write(ends[1], out.data() + done, out.size() - done);
      if (w <= 0) break;
      done += static_cast<std::size_t>(w);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string in;
  char buffer[65536];
  for (ssize_t r; (r = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    in.append(buffer, static_cast<std::size_t>(r));
  }
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  Outcome o;
  o.pid = child;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 9 && in.rfind("killed before ", 0) == 0) {
    o.killed = true;
    o.ops = killAt;
    o.killedBefore = in.substr(14);
    return o;
  }
  if (!WIFEXITED(status) || in.empty()) {
    o.hung = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM;
    o.error = "the child ended with status " + std::to_string(status);
    return o;
  }
  std::size_t at = 0;
  o.ops = std::stol(TakeField(in, at));
  o.ok = TakeField(in, at) == "1";
  o.error = TakeField(in, at);
  o.unread = TakeField(in, at);
  o.read = TakeField(in, at);
  while (at < in.size()) o.log.push_back(TakeField(in, at));
  return o;
}

// ---------------------------------------------------------------------------
// Layouts

enum class Kind { Project, SaveAs, DataSet, Map };
enum class After { Stay, Move, Copy };

struct Layout {
  char id;
  const char* what;
  std::vector<const char*> linked;  // files of the folder that are links into sub/
  After after = After::Stay;
  Kind kind = Kind::Project;
  bool shared = false;   // a second project q sharing the table
  bool otherKey = false;  // the user's journal key replaced after the kill
  const char* saveIn = "";  // a data-set or map save: its folder in W
};

const Layout kLayouts[] = {
    {'a', "plain folder", {}},
    {'b', "t.tvt and m1.tvm linked into sub/", {"t.tvt", "m1.tvm"}},
    {'c', "linked into sub/, the folder moved after the kill", {"t.tvt", "m1.tvm"}, After::Move},
    {'d', "linked into sub/, recovered in a copy made after the kill", {"t.tvt", "m1.tvm"}, After::Copy},
    {'e', "a table shared by two projects p and q", {}, After::Stay, Kind::Project, true},
    {'f', "save-as over an older project of the same names", {}, After::Stay, Kind::SaveAs},
    {'g', "\"Save data set\" in sub/ of t.tvt and d.tvd, linked into sub/",
     {"t.tvt", "d.tvd"}, After::Stay, Kind::DataSet, false, false, "sub"},
    {'h', "a map save through t.tvt and m1.tvm linked into sub/", {"t.tvt", "m1.tvm"}, After::Stay, Kind::Map},
    {'i', "the user's journal key replaced after the kill", {}, After::Stay, Kind::Project, false, true},
};

const Layout& LayoutOf(char id) {
  for (const Layout& l : kLayouts)
    if (l.id == id) return l;
  return kLayouts[0];
}

// A script "s" with table t.tvt (records x 3 float fields), data set d on
// it and two fitted maps m1 (3 x 3) and m2 (2 x 3).
void Fill(TProject& project, int records) {
  TScript& script = project.AddScript("s");
  script.AddTable(FloatTable("t.tvt", records, 3));
  script.UseFlags[static_cast<std::size_t>(script.CurrentTable)].assign(3, 1);
  TData& d = script.AddData("d");
  EXPECT_TRUE(d.BuildFromTable());
  d.Normalize();
  AddFittedMap(d, "m1", 3, 3, 1);
  AddFittedMap(d, "m2", 2, 3, 1);
}


// What an open read: the digest of the texts its scripts' tables, data sets
// and maps would be saved as, with the scripts' names.
std::string Fingerprint(const TProject& project) {
  std::string text;
  for (const auto& script : project.Scripts) {
    text += script->Name + "\n";
    for (const auto& table : script->Tables) text += TableFileText(*table);
    for (const auto& set : script->DataSets) {
      text += set->FileText();
      for (const auto& map : set->Maps)
        if (map->Grid) text += MapFileText(*set, *map);
    }
  }
  return std::to_string(ContentDigest(text));
}

void SaveAs(TProject& project, const fs::path& file) {
  project.Name = FileNameWithoutExt(file.string());
  project.FullName = file.string();
  project.SaveToFile(file.string());
}

// The files of one layout: the old ones laid out in folder W, the save that
// replaces them, the folder R where the recoveries run (W, or the folder W
// was moved or copied to) and the new files an unkilled save leaves.
struct Scene {
  const Layout& layout;
  fs::path Root, W, R, Key2;
  std::unique_ptr<TProject> project, other;
  Tree oldTree;
  std::map<std::string, std::string> oldFiles, newFiles;
  std::string oldRead, newRead;  // what opens of the old and the new files read
  std::vector<std::string> saveLog;  // the operations of the unkilled save
  long saveOps = 0;

  Scene(const Layout& l, const fs::path& root, int records) : layout(l), Root(root) {
    W = Root / "w";
    R = l.after == After::Stay ? W : Root / (l.after == After::Move ? "moved" : "copy");
    fs::create_directories(W / "sub");
    WriteRaw(W / "notes.txt", "the user's notes", 0644);
    WriteRaw(W / "sub" / "notes.txt", "more notes", 0644);
    for (const char* name : l.linked) fs::create_symlink(fs::path("sub") / name, W / name);
    project = std::make_unique<TProject>();
    tessavo::Project = project.get();
    Fill(*project, records);
    if (l.kind == Kind::SaveAs) {
      // An older project of the same names in W; this one was saved elsewhere
      // and is saved as W/p.tvp.
      other = std::make_unique<TProject>();
      tessavo::Project = other.get();
      Fill(*other, records + 3);
      ChangeEveryFile(*other, "older");
      SaveAs(*other, W / "p.tvp");
      tessavo::Project = project.get();
      fs::create_directories(Root / "a");
      SaveAs(*project, Root / "a" / "p.tvp");
    } else {
      for (const char* name : l.linked) project->Own((W / name).string());
      SaveAs(*project, W / "p.tvp");
    }
    if (l.shared) {
      other = std::make_unique<TProject>();
      tessavo::Project = other.get();
      Fill(*other, records);
      other->Own((W / "t.tvt").string());
      SaveAs(*other, W / "q.tvp");
      tessavo::Project = project.get();
    }
    ChangeEveryFile(*project, "new");
    oldTree = Capture(W);
    oldFiles = Visible(W);
    if (l.otherKey) {
      // Another user's key (or the key of a configuration folder made anew).
      Key2 = Root / "config2";
      fs::create_directories(Key2);
      const std::string mine = std::getenv("XDG_CONFIG_HOME");
      ::setenv("XDG_CONFIG_HOME", Key2.c_str(), 1);
      SaveJournalTag("");
      ::setenv("XDG_CONFIG_HOME", mine.c_str(), 1);
    }
    const Outcome saved = Save(0, true);
    EXPECT_TRUE(saved.ok) << saved.error;
    saveOps = saved.ops;
    saveLog = saved.log;
    newFiles = Visible(W);
    EXPECT_NE(newFiles, oldFiles);
    const Tree newTree = Capture(W);
    for (const bool old : {true, false}) {
      Restore(old ? oldTree : newTree, R);
      const Outcome opened = Open(0);
      EXPECT_TRUE(opened.ok && opened.unread.empty()) << opened.error << opened.unread;
      (old ? oldRead : newRead) = opened.read;
    }
    EXPECT_NE(oldRead, newRead);
  }

  // Lays out the old files and runs the save in a child killed before
  // operation n (0: not killed).
  Outcome Save(long n, bool log = false) {
    Restore(oldTree, W);
    TProject& p = *project;
    const fs::path w = W;
    const Kind kind = layout.kind;
    const fs::path in = W / layout.saveIn;
    return RunChild(
        [&p, w, in, kind](Outcome& o) {
          if (kind == Kind::Project) {
            p.SaveToFile((w / "p.tvp").string());
          } else if (kind == Kind::SaveAs) {
            SaveAs(p, w / "p.tvp");
          } else {
            CurrentDir here(in);
            TData& d = *p.Scripts[0]->DataSets[0];
            if (kind == Kind::DataSet) {
              SaveDataSetFiles(d, "d.tvd");
            } else {
              d.CurrentMap = 0;
              SaveMapFiles(d, "m1.tvm");
            }
          }
          o.ok = true;
        },
        n, log, Root.string());
  }

  // After the kill: the folder moved or copied where the layout says.
  void Place() {
    if (R == W) return;
    fs::remove_all(R);
    if (layout.after == After::Move) fs::rename(W, R);
    else fs::copy(W, R, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }

  // Opens R/p.tvp in a child killed before operation m (0: not killed).
  Outcome Open(long m, bool log = false) {
    const std::string file = (R / "p.tvp").string();
    return RunChild(
        [file](Outcome& o) {
          TProject read;
          tessavo::Project = &read;
          o.ok = read.LoadFromFile(file, nullptr, &o.error, &o.unread);
          fileops::SetObserver(nullptr, nullptr);
          if (o.ok) o.read = Fingerprint(read);
        },
        m, log, Root.string(), layout.otherKey ? Key2.c_str() : nullptr);
  }

  // Replays one crash ordering: the save killed before its operation n (none
  // past its last), then an open killed before its operation m and a second
  // one before its operation k (0: none), then a clean open; what is wrong
  // after it (a process id taken again aside).
  // The operations killed before are added to what is wrong.
  std::vector<std::string> Replay(long n, long m, long k) {
    std::string killed = "killed before:";
    const Outcome saved = Save(n);
    killed += " save " + (saved.killed ? saved.killedBefore : "none");
    Place();
    const Tree original = layout.after == After::Copy ? Capture(W) : Tree{};
    if (m > 0) {
      const Outcome first = Open(m);
      killed += "; open " + (first.killed ? first.killedBefore : "none");
    }
    if (m > 0 && k > 0) {
      const Outcome second = Open(k);
      killed += "; second open " + (second.killed ? second.killedBefore : "none");
    }
    const auto before = Visible(R);
    const Outcome clean = Open(0);
    auto wrong = Check(clean, before, layout.after == After::Copy ? &original : nullptr);
    if (wrong.size() == 1 && wrong[0].rfind("pid reused", 0) == 0) wrong.clear();
    if (!wrong.empty()) {
      wrong.push_back(killed);
      wrong.push_back("files:" + Describe(Visible(R)));
      if (clean.ok && !clean.unread.empty()) wrong.push_back("said: " + clean.unread);
    }
    return wrong;
  }

  // "old", "new", "absent" or "other" for a file of the folder.
  std::string StateOf(const std::map<std::string, std::string>& files, const std::string& name) const {
    const auto f = files.find(name), o = oldFiles.find(name), n = newFiles.find(name);
    const bool here = f != files.end();
    if (o != oldFiles.end() && here && f->second == o->second) return "old";
    if (n != newFiles.end() && here && f->second == n->second) return "new";
    if (!here) return o == oldFiles.end() ? "old (absent)" : n == newFiles.end() ? "new (absent)" : "absent";
    return "other";
  }

  // What is wrong after a clean open of R (before: R's files before it;
  // original: what W held before, when R is a copy of it): nothing when all
  // is well.
  std::vector<std::string> Check(const Outcome& o, const std::map<std::string, std::string>& before,
                                 const Tree* original, bool* leftMixed = nullptr) const {
    std::vector<std::string> wrong;
    if (o.hung) wrong.push_back("the open hung");
    else if (!o.ok) wrong.push_back("refused: " + Short(o.error));
    const auto files = Visible(R);
    const bool whole = files == oldFiles || files == newFiles;
    // Files that are the same in the old and the new project are not the
    // save's own: nothing may change them.
    std::set<std::string> names;
    for (const auto* m : {&oldFiles, &newFiles, &files})
      for (const auto& [name, bytes] : *m) names.insert(name);
    for (const std::string& name : names) {
      const auto o1 = oldFiles.find(name), n1 = newFiles.find(name), f = files.find(name);
      const bool notOwn = (o1 == oldFiles.end() && n1 == newFiles.end()) ||
                          (o1 != oldFiles.end() && n1 != newFiles.end() && o1->second == n1->second);
      if (!notOwn) continue;
      const bool same = o1 == oldFiles.end() ? f == files.end() : f != files.end() && f->second == o1->second;
      if (!same) wrong.push_back("a file outside the save changed: " + name);
    }
    // The open read what it left: nothing else, nothing before its recovery.
    if (o.ok && files == oldFiles && o.read != oldRead) wrong.push_back("read other files than the old ones it left");
    if (o.ok && files == newFiles && o.read != newRead) wrong.push_back("read other files than the new ones it left");
    if (!whole) {
      const bool notice = o.unread.find("journal") != std::string::npos;
      if (!o.ok) wrong.push_back("mixed");
      else if (!layout.otherKey) wrong.push_back(notice ? "mixed (with a notice)" : "mixed, opened clean");
      else if (!notice) wrong.push_back("mixed, opened clean");
      else if (files != before) wrong.push_back("mixed with a notice, but the open changed files");
      else if (leftMixed != nullptr) *leftMixed = true;
    }
    if (!layout.otherKey) {
      const auto left = Hidden(R);
      if (!left.empty()) {
        // A process id of a killed save that a live process (or the open)
        // took again keeps its temporaries: not the recovery's fault.
        bool reused = false;
        for (const std::string& name : left)
          if (const pid_t pid = PidOf(name); pid > 0 && (pid == o.pid || ::kill(pid, 0) == 0)) reused = true;
        std::string list;
        for (const std::string& name : left) list += " " + name;
        wrong.push_back(std::string(reused ? "pid reused; " : "") + "left behind:" + list);
      }
    }
    if (original != nullptr && Capture(W) != *original) wrong.push_back("the original folder changed");
    return wrong;
  }

  // The text with the paths of the test's folder cut to their names in it.
  std::string Short(std::string text) const {
    const std::string root = Root.string() + "/";
    for (std::size_t at; (at = text.find(root)) != std::string::npos;) text.erase(at, root.size());
    return text;
  }

  std::string Describe(const std::map<std::string, std::string>& files) const {
    std::set<std::string> names;
    for (const auto* m : {&oldFiles, &newFiles, &files})
      for (const auto& [name, bytes] : *m) names.insert(name);
    std::string text;
    for (const std::string& name : names) {
      const auto o = oldFiles.find(name), n = newFiles.find(name);
      if (o != oldFiles.end() && n != newFiles.end() && o->second == n->second && files.count(name) &&
          files.at(name) == o->second)
        continue;  // not the save's own, unchanged
      text += " " + name + "=" + StateOf(files, name);
    }
    return text;
  }
};

// ---------------------------------------------------------------------------
// The enumeration

struct Figures {
  long points[3] = {0, 0, 0};  // crash points of the save, the first and the second open
  long runs = 0, opens = 0, bad = 0, reused = 0;
  long leftMixed = 0;  // folders an open left mixed, as they were, with a notice
  std::map<std::string, long> kinds;  // bad runs by what is wrong
  std::vector<std::string> firstBad;
};

// The kind of what is wrong: the names of temporaries and the lists of
// files left behind taken out.
std::string KindOf(const std::vector<std::string>& problems) {
  std::string kinds;
  for (std::string part : problems) {
    if (part.rfind("left behind:", 0) == 0) part = "left behind";
    if (part.rfind("pid reused; ", 0) == 0) part = "left behind (a process id taken again)";
    kinds += (kinds.empty() ? "" : " + ") + Normalised(part);
  }
  return kinds;
}

// Whether a kill before the operation after this one leaves what a kill
// before it leaves: a flush changes nothing that a killed process leaves
// behind, so that kill point needs no run of its own.
bool Flush(const std::string& op) { return op.rfind("flush", 0) == 0; }

class Enumeration {
public:
  Enumeration(Scene& scene, int levels, int printBad) : s_(scene), levels_(levels), printBad_(printBad) {}

  Figures Run() {
    f_.runs = 1;  // the unkilled save
    f_.points[0] = s_.saveOps;
    for (long n = 1; n <= s_.saveOps + 1; ++n) {
      // n = N + 1: the save not killed.
      const long kill = n <= s_.saveOps ? n : 0;
      if (kill > 1 && Flush(s_.saveLog[static_cast<std::size_t>(kill - 2)])) continue;
      const Outcome saved = s_.Save(kill);
      ++f_.runs;
      if (!saved.killed && kill != 0) ADD_FAILURE() << "the save did not reach operation " << n;
      s_.Place();
      const Tree original = s_.layout.after == After::Copy ? Capture(s_.W) : Tree{};
      original_ = s_.layout.after == After::Copy ? &original : nullptr;
      trail_ = {{n, kill != 0 ? s_.saveLog[static_cast<std::size_t>(n - 1)] : "not killed"}};
      Explore(Capture(s_.R), 1);
    }
    return f_;
  }

private:
  // The folder state R holds (state): a clean open checked, then, below the
  // last level, an open killed before each of its operations.
  void Explore(const Tree& state, int level) {
    const std::string key = StateKey(state);
    auto [at, fresh] = explored_.emplace(key, level);
    if (!fresh) {
      if (at->second <= level) return;
      at->second = level;
    }
    Restore(state, s_.R);
    const auto before = Visible(s_.R);
    const Outcome clean = s_.Open(0, true);
    ++f_.runs;
    ++f_.opens;
    bool leftMixed = false;
    const auto problems = s_.Check(clean, before, original_, &leftMixed);
    if (leftMixed) ++f_.leftMixed;
    if (!problems.empty()) Bad(problems, clean);
    if (level > levels_) return;
    f_.points[level] += clean.ops;
    for (long m = 1; m <= clean.ops; ++m) {
      if (m > 1 && Flush(clean.log[static_cast<std::size_t>(m - 2)])) continue;
      Restore(state, s_.R);
      const Outcome opened = s_.Open(m);
      ++f_.runs;
      if (!opened.killed) continue;  // ended before m: as the clean open
      trail_.push_back({m, clean.log[static_cast<std::size_t>(m - 1)]});
      Explore(Capture(s_.R), level + 1);
      trail_.pop_back();
    }
  }

  void Bad(const std::vector<std::string>& problems, const Outcome& clean) {
    if (problems.size() == 1 && problems[0].rfind("pid reused", 0) == 0) {
      ++f_.reused;
      return;
    }
    ++f_.bad;
    const std::string kind = KindOf(problems);
    // The first few of each kind are shown.
    if (f_.kinds[kind]++ >= 2 || static_cast<int>(f_.firstBad.size()) >= printBad_) return;
    std::string text = std::string("{'") + s_.layout.id + "'";
    for (std::size_t i = 0; i < 3; ++i) text += ", " + std::to_string(i < trail_.size() ? trail_[i].first : 0);
    text += "}:";
    for (const std::string& p : problems) text += "\n     " + p;
    text += "\n     killed before:";
    const char* who[] = {" save ", "; open ", "; second open "};
    for (std::size_t i = 0; i < trail_.size(); ++i) text += who[i] + trail_[i].second;
    text += "\n     files:" + s_.Describe(Visible(s_.R));
    if (clean.ok && !clean.unread.empty()) text += "\n     said: " + s_.Short(clean.unread);
    f_.firstBad.push_back(text);
  }

  Scene& s_;
  int levels_, printBad_;
  Figures f_;
  std::unordered_map<std::string, int> explored_;
  std::vector<std::pair<long, std::string>> trail_;
  const Tree* original_ = nullptr;
};

// The tables of the file have this many records; the crash orderings found
// are numbered for them.
constexpr int kRecords = 12;

struct CrashPoints : ::testing::Test {
  TempDir Dir;
  fs::path Folder = fs::path(Dir.File("x")).parent_path();
  CrashPoints() { tessavo::Project = nullptr; }
  ~CrashPoints() override { tessavo::Project = nullptr; }
};

TEST_F(CrashPoints, EveryCrashOfASaveAndOfTwoRecoveriesLeavesTheOldOrTheNewFiles) {
  const int records = EnvInt("TESSAVO_CRASH_RECORDS", kRecords);
  const int levels = std::min(EnvInt("TESSAVO_CRASH_LEVELS", 2), 2);
  const char* pick = std::getenv("TESSAVO_CRASH_LAYOUTS");
  long bad = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (const Layout& layout : kLayouts) {
    if (pick != nullptr && *pick && std::strchr(pick, layout.id) == nullptr) continue;
    SCOPED_TRACE(layout.what);
    const auto start = std::chrono::steady_clock::now();
    Scene scene(layout, Folder / std::string(1, layout.id), records);
    Enumeration e(scene, levels, 8);
    const Figures f = e.Run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "(" << layout.id << ") " << layout.what << ": crash points " << f.points[0] << " / " << f.points[1]
              << " / " << f.points[2] << ", runs " << f.runs << " (clean opens " << f.opens << "), bad " << f.bad
              << (f.reused ? ", left by a process id taken again " + std::to_string(f.reused) : "")
              << (f.leftMixed ? ", left as they were with a notice " + std::to_string(f.leftMixed) : "") << " ("
              << seconds << " s)\n";
    for (const auto& [kind, count] : f.kinds) std::cout << "   " << count << " x " << kind << "\n";
    for (const std::string& b : f.firstBad) std::cout << "   " << b << "\n";
    EXPECT_EQ(f.bad, 0);
    bad += f.bad;
    if (!std::getenv("TESSAVO_CRASH_KEEP")) fs::remove_all(scene.Root);
  }
  std::cout << "bad runs in all: " << bad << " ("
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count() << " s)\n";
}

// The crash orderings the enumeration found wrong once, replayed exactly:
// (layout, n, m, k) as it prints them.
struct Ordering {
  char layout;
  long n, m, k;
  const char* what;
};

const Ordering kFound[] = {
    // The member journal in sub/ was removed before the main folder's own
    // renames were done: every later open was refused, the files mixed.
    {'b', 30, 2, 4, "save before its last folder flush; opens before renaming m1.tvm and before a folder flush"},
    {'c', 30, 2, 4, "the same in the folder moved after the kill"},
    {'d', 30, 2, 4, "the same in a copy made after the kill"},
    {'h', 22, 2, 4, "the same for a map save through m1.tvm and t.tvt linked into sub/"},
    // A data-set save in sub/ was completed after the open had read the
    // table and the data set: it read the old ones and left the new ones.
    {'g', 13, 0, 0, "\"Save data set\" in sub/ before its last folder flush"},
};

TEST_F(CrashPoints, TheCrashOrderingsFoundLeaveTheOldOrTheNewFiles) {
  std::map<char, std::unique_ptr<Scene>> scenes;
  for (const Ordering& o : kFound) {
    SCOPED_TRACE(testing::Message() << "(" << o.layout << ", " << o.n << ", " << o.m << ", " << o.k << "): " << o.what);
    auto& scene = scenes[o.layout];
    if (!scene) scene = std::make_unique<Scene>(LayoutOf(o.layout), Folder / std::string(1, o.layout), kRecords);
    std::string wrong;
    for (const std::string& w : scene->Replay(o.n, o.m, o.k)) wrong += "\n  " + scene->Short(w);
    EXPECT_EQ(wrong, "");
  }
}

}  // namespace
}  // namespace tessavo
