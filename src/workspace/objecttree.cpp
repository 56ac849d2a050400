// The object tree of the "Object dispatcher" and the lists of the object
// panels that mirror it: building, adding, deleting, renaming and selecting
// the nodes of scripts, tables, data sets, maps and map layers, and keeping
// the current indices of the model in step with the selected node.
#include <QGroupBox>
#include <QCheckBox>
#include <QListWidget>
#include <QStackedWidget>

#include "core/model/context.h"
#include "core/model/map.h"
#include "core/model/project.h"
#include "ui_frmMainWnd.h"
#include "workspace/command.h"
#include "workspace/frmMainWnd.h"
#include "workspace/frmMap.h"
#include "workspace/frmTable.h"
#include "workspace/workerstop.h"

namespace tessavo {

namespace {

// Each kind of node owns a block of 10000 kind values, and the object's index is added to the
// block's base: the fourth table of a script is tagged 20003. Values 1 and 2 sit below every block
// and mark the two folders under a script.
constexpr int kScriptKind = 10000;
constexpr int kTablesFolder = 1;
constexpr int kDatasetsFolder = 2;
constexpr int kTableKind = 20000;
constexpr int kDatasetKind = 30000;
constexpr int kMapKind = 40000;
constexpr int kLayerKind = 50000;
constexpr int kObjectsKind = 60000;

// Tells whether kind k lies in the block that starts at from. For example, In(20003, kTableKind)
// holds and 20003 - kTableKind gives table index 3, while In(30000, kTableKind) does not hold.
bool In(int k, int from) { return k >= from && k < from + 10000; }

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string MapName(const TMap* m) { return m->Name; }
int LayerCount(const TMap* m) { return m->LayerCount(); }
// Does no range check; callers compare i against LayerCount first.
std::string LayerName(const TMap* m, int i) { return m->Layers[static_cast<size_t>(i)]->Name; }
// Out-of-range indices and a null map are ignored, so a stale tree index cannot move CurrentLayer
// outside the layer list.
void SetCurrentLayer(TMap* m, int i) {
  if (m != nullptr && i >= 0 && i < m->LayerCount()) m->CurrentLayer = i;
}

// The ancestor n levels up (1: parent), or null.
const QTreeWidgetItem* Up(const QTreeWidgetItem* node, int n) {
  // Stops early at a top-level node, so asking too many levels up gives null rather than an error.
  for (; node != nullptr && n > 0; --n) node = node->parent();
  return node;
}

// The kind of the ancestor n levels up, or -1 when there is none.
int KindUp(const QTreeWidgetItem* node, int n) {
  // The -1 for a missing ancestor makes the derived indices negative (for example -1 -
  // kScriptKind), and the Use* helpers reject those. An orphaned node therefore selects nothing.
  const QTreeWidgetItem* a = Up(node, n);
  return a != nullptr ? TfrmMainWnd::Kind(a) : -1;
}

// Tags a node with its kind; withState also in its state index.
QTreeWidgetItem* Tag(QTreeWidgetItem* node, int kind, bool withState) {
  // The kind is stored as the node's selected index; Kind reads it back from there, and every
  // lookup by kind depends on it.
  TETreeView::SetSelectedIndex(node, kind);
  if (withState) TETreeView::SetStateIndex(node, kind);
  return node;
}

// Lowers by one the kind of every node in list that comes after node.
void RenumberAfter(const QList<QTreeWidgetItem*>& list, const QTreeWidgetItem* node) {
  // Only the siblings after node shift down; node itself is skipped, because the caller deletes it
  // right afterwards. For example, with kinds 20000, 20001 and 20002, deleting 20001 turns 20002
  // into 20001, so the kinds match the model's indices again.
  bool after = false;
  for (QTreeWidgetItem* n : list) {
    if (n == node) {
      after = true;
      continue;
    }
    if (!after) continue;
    const int k = TfrmMainWnd::Kind(n);
    // A node keeps its state index in step only if it had one equal to its kind, as nodes tagged
    // with withState do. Nodes built without a state index stay without one.
    Tag(n, k - 1, TETreeView::StateIndex(n) == k);
  }
}

QList<QTreeWidgetItem*> Children(QTreeWidgetItem* parent) {
  QList<QTreeWidgetItem*> out;
  for (int i = 0; i < parent->childCount(); ++i) out << parent->child(i);
  return out;
}

// Script i of the project made current; the script, or null when the index
// names none.
TScript* UseScript(int i) {
  // Makes the script current as a side effect. The Use* helpers chain, so a null from any step
  // passes down and leaves the later current indices untouched.
  if (Project == nullptr || i < 0 || i >= Project->ScriptCount()) return nullptr;
  Project->CurrentScript = i;
  return Project->Scripts[static_cast<size_t>(i)].get();
}

TData* UseDataset(TScript* s, int j) {
  if (s == nullptr || j < 0 || j >= s->DataCount()) return nullptr;
  s->CurrentData = j;
  return s->DataSets[static_cast<size_t>(j)].get();
}

TMap* UseMap(TData* d, int k) {
  if (d == nullptr || k < 0 || k >= d->MapCount()) return nullptr;
  d->CurrentMap = k;
  return d->Maps[static_cast<size_t>(k)].get();
}

void UseTable(TScript* s, int j) {
  if (s != nullptr && j >= 0 && j < s->TableCount()) s->CurrentTable = j;
}

}  // namespace

// The kind is the selected index that Tag wrote; it is not derived from the node's position.
int TfrmMainWnd::Kind(const QTreeWidgetItem* node) { return TETreeView::SelectedIndex(node); }

void TfrmMainWnd::ConnectObjectTree() {
  Ui::frmMainWnd& f = *ui_;
  // Tree events are passed through RunCommand so that selecting and renaming run the same way as
  // the other commands.
  connect(f.tvObjects, &TETreeView::changed, this,
          [this](QTreeWidgetItem* node) { RunCommand([&] { tvObjectsChange(node); }); });
  connect(f.tvObjects, &TETreeView::edited, this, [this](QTreeWidgetItem* node, QString& text) {
    RunCommand([&] { tvObjectsEdited(node, text); });
  });
  // Builds one click handler per list. The index is read when the click happens, not when the
  // connection is made. KeepObjPanel is set before TDMClick so that a click in a list can keep the
  // object panel that is shown.
  auto listClick = [this](std::uint8_t kind, auto index) {
    return [this, kind, index] {
      RunCommand([&] {
        KeepObjPanel = 1;
        TDMClick(kind, index());
      });
    };
  };
  connect(f.clbProject, &TECheckListBox::itemClick, this,
          listClick(1, [this] { return ui_->clbProject->ItemIndex(); }));
  connect(f.lbTable, &QListWidget::itemClicked, this,
          listClick(3, [this] { return ui_->lbTable->currentRow(); }));
  connect(f.clbData, &TECheckListBox::itemClick, this,
          listClick(2, [this] { return ui_->clbData->ItemIndex(); }));
  connect(f.clbMaps, &TECheckListBox::itemClick, this,
          listClick(4, [this] { return ui_->clbMaps->ItemIndex(); }));
}

// ---- nodes of the current objects ----

QTreeWidgetItem* TfrmMainWnd::ScriptNode() const {
  if (Project == nullptr) return nullptr;
  // Finds the node through the model's current script index, so the node found follows the model
  // even when another node is selected.
  return ui_->tvObjects->FindByKind(kScriptKind + Project->CurrentScript);
}

QTreeWidgetItem* TfrmMainWnd::FolderNode(int folderKind) const {
  return TETreeView::ChildByKind(ScriptNode(), folderKind);
}

QTreeWidgetItem* TfrmMainWnd::DatasetNode() const {
  if (CurScript == nullptr) return nullptr;
  // The data set node sits under the Datasets folder of the current script, and its kind carries
  // the script's CurrentData.
  return TETreeView::ChildByKind(FolderNode(kDatasetsFolder), kDatasetKind + CurScript->CurrentData);
}

QTreeWidgetItem* TfrmMainWnd::MapNode() const {
  if (CurDataset == nullptr) return nullptr;
  return TETreeView::ChildByKind(DatasetNode(), kMapKind + CurDataset->CurrentMap);
}

// ---- building ----

void TfrmMainWnd::BuildObjectTree() {
  TETreeView* tv = ui_->tvObjects;
  // Cleared first, so a null project leaves an empty tree.
  tv->ClearNodes();
  if (Project == nullptr) return;
  for (int i = 0; i < Project->ScriptCount(); ++i) {
    const TScript& s = *Project->Scripts[static_cast<size_t>(i)];
    // Nodes built here get no state index (withState false), unlike the nodes that Add tags.
    QTreeWidgetItem* sn = Tag(tv->AddChild(nullptr, "Script " + Q(s.Name)), kScriptKind + i, true);
    QTreeWidgetItem* tables = Tag(tv->AddChild(sn, "Tables"), kTablesFolder, false);
    QTreeWidgetItem* datasets = Tag(tv->AddChild(sn, "Datasets"), kDatasetsFolder, false);
    for (int j = 0; j < s.TableCount(); ++j)
      Tag(tv->AddChild(tables, Q(s.Tables[static_cast<size_t>(j)]->Name)), kTableKind + j, false);
    for (int j = 0; j < s.DataCount(); ++j) {
      const TData& d = *s.DataSets[static_cast<size_t>(j)];
      QTreeWidgetItem* dn = Tag(tv->AddChild(datasets, Q(d.Name)), kDatasetKind + j, false);
      for (int k = 0; k < d.MapCount(); ++k) {
        const TMap* m = d.Maps[static_cast<size_t>(k)].get();
        QTreeWidgetItem* mn = Tag(tv->AddChild(dn, Q(MapName(m))), kMapKind + k, false);
        const int layers = LayerCount(m);
        // Only layers 0 and 2 get nodes of their own, tagged with the layer index. Layer 1 is
        // never listed, and from three layers on, one "Selections" node stands for the rest.
        if (layers >= 1) Tag(tv->AddChild(mn, Q(LayerName(m, 0))), kLayerKind, false);
        if (layers >= 3) {
          Tag(tv->AddChild(mn, Q(LayerName(m, 2))), kLayerKind + 2, false);
          Tag(tv->AddChild(mn, "Selections"), kObjectsKind, false);
        }
      }
    }
  }
}

void TfrmMainWnd::Add(std::uint8_t kind) {
  // Brings the Cur* pointers up to date with the model, because every case below reads them.
  GetCurrentObjects();
  TETreeView* tv = ui_->tvObjects;
  switch (kind) {
    case 0:
      AdoptProject(std::make_unique<TProject>());
      break;
    case 1: {
      // Expects the new script to be already appended to the project, so it is the last one and
      // takes kind kScriptKind + n - 1.
      if (Project == nullptr || Project->ScriptCount() == 0) return;
      const int n = Project->ScriptCount();
      const QString name = Q(Project->Scripts.back()->Name);
      ui_->clbProject->AddItem(name);
      ui_->clbProject->SetItemIndex(Project->CurrentScript);
      QTreeWidgetItem* sn = Tag(tv->AddChild(nullptr, name), kScriptKind + n - 1, true);
      Tag(tv->AddChild(sn, "Tables"), kTablesFolder, true);
      Tag(tv->AddChild(sn, "Data"), kDatasetsFolder, true);
      TETreeView::ExpandNode(sn, true);
      break;
    }
    case 2: {
      QTreeWidgetItem* folder = FolderNode(kDatasetsFolder);
      if (CurDataset == nullptr || folder == nullptr) return;
      ui_->clbData->AddItem(Q(CurDataset->Name));
      ui_->clbData->SetItemIndex(CurScript->CurrentData);
      // Uses CurDataset's name with kind DataCount() - 1, so the new data set must be both current
      // and last in the model.
      Tag(tv->AddChild(folder, Q(CurDataset->Name)), kDatasetKind + CurScript->DataCount() - 1, true);
      TETreeView::ExpandNode(folder, false);
      break;
    }
    case 3: {
      QTreeWidgetItem* folder = FolderNode(kTablesFolder);
      if (CurTable == nullptr || folder == nullptr) return;
      Tag(tv->AddChild(folder, Q(CurTable->Name)), kTableKind + CurScript->TableCount() - 1, true);
      TETreeView::ExpandNode(folder, false);
      break;
    }
    case 4: {
      QTreeWidgetItem* dn = DatasetNode();
      if (CurMap == nullptr || dn == nullptr) return;
      Tag(tv->AddChild(dn, Q(MapName(CurMap))), kMapKind + CurDataset->MapCount() - 1, true);
      TETreeView::ExpandNode(dn, false);
      break;
    }
    case 5: {
      QTreeWidgetItem* mn = MapNode();
      if (CurMap == nullptr || mn == nullptr) return;
      const int layers = LayerCount(CurMap);
      if (layers >= 1) Tag(tv->AddChild(mn, Q(LayerName(CurMap, 0))), kLayerKind, true);
      if (layers >= 3) Tag(tv->AddChild(mn, Q(LayerName(CurMap, 2))), kLayerKind + 2, true);
      // Here every layer from 3 on gets its own node, numbered from kObjectsKind, where
      // BuildObjectTree makes a single "Selections" node.
      for (int i = 3; i < layers; ++i)
        Tag(tv->AddChild(mn, Q(LayerName(CurMap, i))), kObjectsKind + (i - 3), true);
      TETreeView::ExpandNode(mn, false);
      break;
    }
    default:
      break;
  }
  // A script, data set or table just made current is followed by the tool
  // windows as one the user clicked (a new project already was; a map or
  // its layers change neither).
  if (kind >= 1 && kind <= 3) ToolWindowsFollow();
}

// ---- deleting ----

void TfrmMainWnd::Del(std::uint8_t kind, int index) {
  TETreeView* tv = ui_->tvObjects;
  switch (kind) {
    case 0:
      // The project's workers are stopped and waited for before the project is deleted.
      StopAndWait(Project);
      delete Project;
      Project = nullptr;
      GetCurrentObjects();
      UpdateSB(2);
      UpdateSB(5);
      tv->ClearNodes();
      mObjDispClick();
      mObjMethClick();
      break;
    case 1: {
      GetCurrentObjects();
      QTreeWidgetItem* node = tv->FindByKind(kScriptKind + index);
      if (Project == nullptr || node == nullptr) return;
      // Workers on every data set of the script are stopped before the model frees them.
      if (index >= 0 && index < Project->ScriptCount())
        for (const auto& d : Project->Scripts[static_cast<std::size_t>(index)]->DataSets) StopAndWait(d.get());
      // The model first: what the tree then shows is what is left.
      if (!Project->DeleteScript(index)) return;
      QList<QTreeWidgetItem*> scripts;
      for (int i = 0; i < tv->topLevelItemCount(); ++i)
        if (In(Kind(tv->topLevelItem(i)), kScriptKind)) scripts << tv->topLevelItem(i);
      // The tree is renumbered before the node is deleted, because RenumberAfter uses that node to
      // find where the renumbering starts.
      RenumberAfter(scripts, node);
      tv->DeleteNode(node);
      // The list of scripts is kept in step with the tree and with the model's new CurrentScript.
      ui_->clbProject->DeleteItem(index);
      ui_->clbProject->SetItemIndex(Project->CurrentScript);
      UpdateSBs();
      break;
    }
    case 2:
    case 3: {
      GetCurrentObjects();
      if (CurScript == nullptr) return;
      const bool data = kind == 2;
      QTreeWidgetItem* folder = FolderNode(data ? kDatasetsFolder : kTablesFolder);
      // The node and the object are both the current one of the script.
      const int current = data ? CurScript->CurrentData : CurScript->CurrentTable;
      QTreeWidgetItem* node =
          TETreeView::ChildByKind(folder, (data ? kDatasetKind : kTableKind) + current);
      if (node == nullptr) return;
      if (data && current >= 0 && current < CurScript->DataCount())
        StopAndWait(CurScript->DataSets[static_cast<std::size_t>(current)].get());
      // Deleting a table that a data set is built on throws and changes
      // nothing.
      if (!(data ? CurScript->DeleteData(current) : CurScript->DeleteTable(current))) return;
      RenumberAfter(Children(folder), node);
      KeepObjPanel = 1;
      tv->DeleteNode(node);
      // The pointers are read again after the delete, so the code below never reads the freed
      // object through CurDataset or CurTable.
      GetCurrentObjects();
      if (CurScript == nullptr) return;
      if (data) {
        ui_->clbData->DeleteItem(current);
        ui_->clbData->SetItemIndex(CurScript->CurrentData);
        if (CurScript->DataCount() == 0) UpdateSBs();
      } else {
        delete ui_->lbTable->takeItem(current);
        ui_->lbTable->setCurrentRow(CurScript->CurrentTable);
        if (CurScript->TableCount() == 0) UpdateSBs();
      }
      break;
    }
    case 4: {
      GetCurrentObjects();
      if (CurDataset == nullptr) return;
      QTreeWidgetItem* dn = DatasetNode();
      const int current = CurDataset->CurrentMap;
      QTreeWidgetItem* node = TETreeView::ChildByKind(dn, kMapKind + current);
      if (node == nullptr) return;
      TData* d = CurDataset;
      // The map's worker is stopped before the map is deleted.
      if (current >= 0 && current < d->MapCount()) StopAndWait(d->Maps[static_cast<std::size_t>(current)].get());
      if (!d->DeleteMap(current)) return;
      GetCurrentObjects();  // the context must not keep the freed map
      QList<QTreeWidgetItem*> maps;
      for (QTreeWidgetItem* c : Children(dn))
        if (In(Kind(c), kMapKind)) maps << c;
      RenumberAfter(maps, node);
      tv->DeleteNode(node);
      // The map window's tab, the maps list and the tree node are all removed at the same index,
      // current, so they stay lined up.
      if (frmMap != nullptr) frmMap->DeleteMapTab(current);
      ui_->clbMaps->DeleteItem(current);
      ui_->clbMaps->SetItemIndex(d->CurrentMap);
      if (d->MapCount() == 0) UpdateSBs();
      break;
    }
    case 5: {
      GetCurrentObjects();
      QTreeWidgetItem* mn = MapNode();
      if (mn == nullptr) return;
      while (mn->childCount() > 0) tv->DeleteNode(mn->child(mn->childCount() - 1));
      break;
    }
    default:
      break;
  }
  // Runs after every kind of delete that got this far.
  ToolWindowsFollow();
}

// ---- selection and renaming ----

void TfrmMainWnd::tvObjectsChange(QTreeWidgetItem* node) {
  GetCurrentObjects();
  RememberCurrentObjects();
  const int k = Kind(node);
  if (Project != nullptr) {
    bool folderOrScript = false;
    if (k == kTablesFolder) {
      // A folder's parent is its script, one level up.
      UseScript(KindUp(node, 1) - kScriptKind);
      SetObjPanel(2);
      folderOrScript = true;
    } else if (k == kDatasetsFolder) {
      UseScript(KindUp(node, 1) - kScriptKind);
      KeepObjPanel = 0;
      SetObjPanel(4);
      folderOrScript = true;
    } else if (In(k, kScriptKind)) {
      UseScript(k - kScriptKind);
      KeepObjPanel = 0;
      SetObjPanel(1);
      GetCurrentObjects();
      folderOrScript = true;
    } else if (In(k, kTableKind)) {
      // The levels go table or data set → folder → script, so the script is two levels up. For a
      // map node it is three levels up, and for a layer or Selections node four.
      UseTable(UseScript(KindUp(node, 2) - kScriptKind), k - kTableKind);
      SetObjPanel(3);
      ShowTablePage(k - kTableKind);
    } else if (In(k, kDatasetKind)) {
      UseDataset(UseScript(KindUp(node, 2) - kScriptKind), k - kDatasetKind);
      SetObjPanel(5);
      // While TDMClickArmed is 0, TDMClick ignores clicks. Refreshing the map window can therefore
      // not send list clicks back into the tree; the flag is set again at the end of this method.
      TDMClickArmed = 0;
      RefreshMapWindow();
    } else if (In(k, kMapKind)) {
      RememberCurrentObjects();
      TData* d = UseDataset(UseScript(KindUp(node, 3) - kScriptKind), KindUp(node, 1) - kDatasetKind);
      UseMap(d, k - kMapKind);
      GetCurrentObjects();
      if (CurDataset != nullptr) ui_->clbMaps->SetItemIndex(CurDataset->CurrentMap);
      RefreshMapWindow();
      SetObjPanel(6);
    } else if (In(k, kLayerKind)) {
      TData* d = UseDataset(UseScript(KindUp(node, 4) - kScriptKind), KindUp(node, 2) - kDatasetKind);
      SetCurrentLayer(UseMap(d, KindUp(node, 1) - kMapKind), k - kLayerKind);
      if (k == kLayerKind) {
        ui_->gbGrid->setTitle("     Datapoints ");
        ui_->cbDataPoint->show();
        ui_->cbGrid->hide();
        TDMClickArmed = 0;
        RefreshMapWindow();
        SetObjPanel(7);
      } else if (k == kLayerKind + 2) {
        TDMClickArmed = 0;
        RefreshMapWindow();
        SetObjPanel(8);
      }
    } else if (k == kObjectsKind) {
      TData* d = UseDataset(UseScript(KindUp(node, 4) - kScriptKind), KindUp(node, 2) - kDatasetKind);
      UseMap(d, KindUp(node, 1) - kMapKind);
      TDMClickArmed = 0;
      RefreshMapWindow();
      SetObjPanel(9);
    }
    // After a folder or a script is chosen, status bar 2 is updated when there is no current
    // table, and the map window is shown again when there is no current map.
    if (folderOrScript) {
      if (CurTable == nullptr) UpdateSB(2);
      if (CurMap == nullptr) ShowMapWindow();
    }
  }
  TDMClickArmed = 1;
  ToolWindowsFollow();
}

void TfrmMainWnd::tvObjectsEdited(QTreeWidgetItem* node, QString& text) {
  GetCurrentObjects();
  RememberCurrentObjects();
  const int k = Kind(node);
  // The text is in and out: setting it back to the node's own text refuses the rename. Without a
  // project, no rename is possible.
  if (Project == nullptr) {
    text = node->text(0);
    return;
  }
  const std::string name = text.toStdString();
  if (In(k, kScriptKind)) {
    UseScript(k - kScriptKind);
    GetCurrentObjects();
    if (CurScript != nullptr) CurScript->Name = name;
  } else if (In(k, kTableKind)) {
    UseTable(UseScript(KindUp(node, 2) - kScriptKind), k - kTableKind);
    GetCurrentObjects();
    if (CurTable != nullptr) CurTable->Name = name;
  } else if (In(k, kDatasetKind)) {
    UseDataset(UseScript(KindUp(node, 2) - kScriptKind), k - kDatasetKind);
    GetCurrentObjects();
    if (CurDataset != nullptr) CurDataset->Name = name;
  } else if (In(k, kMapKind)) {
    UseMap(UseDataset(UseScript(KindUp(node, 3) - kScriptKind), KindUp(node, 1) - kDatasetKind),
           k - kMapKind);
    GetCurrentObjects();
    if (CurMap != nullptr) CurMap->Name = name;
    if (frmMap != nullptr) frmMap->SyncTabs();
  } else if (k == kTablesFolder || k == kDatasetsFolder) {
    UseScript(KindUp(node, 1) - kScriptKind);
    // The folder captions are fixed, so a rename of a folder is undone.
    text = k == kTablesFolder ? "Tables" : "Datasets";
  } else if (In(k, kLayerKind) || In(k, kObjectsKind)) {
    TData* d = UseDataset(UseScript(KindUp(node, 4) - kScriptKind), KindUp(node, 2) - kDatasetKind);
    TMap* m = UseMap(d, KindUp(node, 1) - kMapKind);
    if (In(k, kLayerKind)) SetCurrentLayer(m, k - kLayerKind);
    // The layer and Selections nodes are not renamed in the model; their captions are reset to
    // fixed texts.
    if (k == kLayerKind) {
      text = "Data";
      ui_->gbGrid->setTitle("     Datapoints ");
      ui_->cbDataPoint->show();
    } else if (k == kLayerKind + 2) {
      text = "Colorings";
    } else if (k == kObjectsKind) {
      text = "Objects";
    } else {
      text = node->text(0);
    }
  } else {
    text = node->text(0);
  }
}

void TfrmMainWnd::TDMClick(std::uint8_t kind, int index) {
  GetCurrentObjects();
  // A click that arrives while TDMClick is disarmed is ignored and re-arms it, so only that one
  // echo is dropped.
  if (TDMClickArmed == 0) {
    TDMClickArmed = 1;
    return;
  }
  QTreeWidgetItem* target = nullptr;
  if (kind == 1 && Project != nullptr) {
    const int i = ui_->clbProject->ItemIndex();
    if (i >= 0 && i < Project->ScriptCount()) Project->CurrentScript = i;
    // The list's index and the index passed in come from the same ItemIndex call in
    // ConnectObjectTree, so the current script and the target node agree.
    target = ui_->tvObjects->FindByKind(kScriptKind + index);
  } else if (kind == 2 && CurScript != nullptr) {
    const int i = ui_->clbData->ItemIndex();
    if (i >= 0 && i < CurScript->DataCount()) CurScript->CurrentData = i;
    target = TETreeView::ChildByKind(FolderNode(kDatasetsFolder), kDatasetKind + index);
  } else if (kind == 3 && CurScript != nullptr) {
    UseTable(CurScript, ui_->lbTable->currentRow());
    target = TETreeView::ChildByKind(FolderNode(kTablesFolder), kTableKind + index);
  } else if (kind == 4 && CurDataset != nullptr) {
    target = TETreeView::ChildByKind(DatasetNode(), kMapKind + index);
  }
  // If no node matches the index, the click is dropped and the handler stays armed.
  if (target == nullptr) {
    TDMClickArmed = 1;
    return;
  }
  // A node left selected while another object became current (a map added
  // beside it) reports no change when chosen again: it is taken up directly.
  if (ui_->tvObjects->currentItem() == target) {
    tvObjectsChange(target);
    return;
  }
  // Selecting a different node is left to the tree's changed signal, which runs tvObjectsChange.
  ui_->tvObjects->SelectNode(target);
}

}  // namespace tessavo
