/*
 * Qt Test checks of the tree view and the check list box: node tags kept on items, depth-first
 * absolute indexing, lookup by kind, the changed and edited signals, and which check changes raise
 * clickCheck. Each slot builds its own widget on the stack, so nothing carries over between tests.
 * The slots that click or type first show the widget and wait until it is exposed, so the
 * simulated mouse and key events reach a mapped window. main calls SetDefaultGLFormat before the
 * QApplication is built, then runs every slot through qExec.
 */
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

#include "controls/echecklistbox.h"
#include "controls/etreeview.h"
#include "workspace/frmMainWnd.h"

using namespace tessavo;

class ControlsTest : public QObject {
  Q_OBJECT
private slots:
  // A fresh node reads 0. The values cover -1 and both ends of the 32-bit range. The state tag
  // gets v ^ 5 so that a mix-up between the two tags would show.
  void nodeTagsHoldAny32BitValue() {
    TETreeView tv;
    QTreeWidgetItem* n = tv.AddChild(nullptr, "a");
    QCOMPARE(TETreeView::SelectedIndex(n), 0);
    for (int v : {0, 1, 60000, -1, 2147483647, -2147483647 - 1}) {
      TETreeView::SetSelectedIndex(n, v);
      TETreeView::SetStateIndex(n, v ^ 5);
      QCOMPARE(TETreeView::SelectedIndex(n), v);
      QCOMPARE(TETreeView::StateIndex(n), v ^ 5);
    }
  }

  // The tree is a{a1{a11}, a2}, b, so a depth-first walk puts a11 at index 2, ahead of a2.
  void absoluteIndexIsDepthFirstAndChecked() {
    TETreeView tv;
    QTreeWidgetItem* a = tv.AddChild(nullptr, "a");
    QTreeWidgetItem* a1 = tv.AddChild(a, "a1");
    tv.AddChild(a1, "a11");
    tv.AddChild(a, "a2");
    tv.AddSibling(a, "b");
    QCOMPARE(tv.NodeCount(), 5);
    const char* order[] = {"a", "a1", "a11", "a2", "b"};
    for (int i = 0; i < 5; ++i) QCOMPARE(tv.NodeAt(i)->text(0), QString(order[i]));
    // -1, one past the last node (5) and 100 must all throw ETreeViewError with the text "Invalid
    // index".
    for (int bad : {-1, 5, 100}) {
      try {
        tv.NodeAt(bad);
        QFAIL("no error for an invalid index");
      } catch (const ETreeViewError& e) {
        QCOMPARE(QString(e.what()), QString("Invalid index"));
      }
    }
    tv.DeleteNode(a1);  // takes its child along
    QCOMPARE(tv.NodeCount(), 3);
    // With a1 and a11 gone the order is a, a2, b, so index 1 now moves to a2.
    QCOMPARE(tv.NodeAt(1)->text(0), QString("a2"));
  }

  // Kinds are the selected-index tags. FindByKind searches the whole tree and gives nullptr for a
  // kind no node has (7). ChildByKind looks under the given parent only and accepts a null parent.
  void findsNodesByKind() {
    TETreeView tv;
    QTreeWidgetItem* s = tv.AddChild(nullptr, "s");
    TETreeView::SetSelectedIndex(s, 10000);
    QTreeWidgetItem* f = tv.AddChild(s, "Tables");
    TETreeView::SetSelectedIndex(f, 1);
    QTreeWidgetItem* s2 = tv.AddChild(nullptr, "s2");
    TETreeView::SetSelectedIndex(s2, 10001);
    QCOMPARE(tv.FindByKind(1), f);
    QCOMPARE(tv.FindByKind(10001), s2);
    QVERIFY(tv.FindByKind(7) == nullptr);
    QCOMPARE(TETreeView::ChildByKind(s, 1), f);
    QVERIFY(TETreeView::ChildByKind(s2, 1) == nullptr);
    QVERIFY(TETreeView::ChildByKind(nullptr, 1) == nullptr);
  }

  void changeSignalFollowsSelectionButNotClearing() {
    TETreeView tv;
    QTreeWidgetItem* a = tv.AddChild(nullptr, "a");
    QTreeWidgetItem* b = tv.AddChild(nullptr, "b");
    QSignalSpy spy(&tv, &TETreeView::changed);
    tv.SelectNode(b);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QTreeWidgetItem*>(), b);
    QCOMPARE(tv.Selected(), b);
    // Selecting the node that is already selected must not emit changed again.
    tv.SelectNode(b);
    QCOMPARE(spy.count(), 1);
    tv.SelectNode(a);
    QCOMPARE(spy.count(), 2);
    // Deleting the selected node reports the new selection once it is gone.
    QTreeWidgetItem* c = tv.AddChild(nullptr, "c");
    int countInHandler = -1;
    // The handler records NodeCount when changed fires. The value 2 checked below shows the signal
    // comes after c is removed, not before.
    connect(&tv, &TETreeView::changed, &tv, [&] { countInHandler = tv.NodeCount(); });
    tv.SelectNode(c);
    QCOMPARE(spy.count(), 3);
    tv.DeleteNode(c);
    QCOMPARE(spy.count(), 4);
    QCOMPARE(countInHandler, 2);
    QVERIFY(spy.at(3).at(0).value<QTreeWidgetItem*>() == tv.Selected());
    // ClearNodes leaves the selection null without emitting changed, so the count stays at 4.
    tv.ClearNodes();
    QCOMPARE(spy.count(), 4);
    QVERIFY(tv.Selected() == nullptr);
  }

  void editHandlerMayReplaceTypedCaption() {
    TETreeView tv;
    tv.resize(200, 200);
    tv.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tv));
    QTreeWidgetItem* keep = tv.AddChild(nullptr, "Tables");
    QTreeWidgetItem* free = tv.AddChild(nullptr, "map");
    QString seen;
    // The handler receives the typed caption by reference and may rewrite it. "keep" reverts to
    // "Tables", while "map" takes the typed name.
    connect(&tv, &TETreeView::edited, &tv, [&](QTreeWidgetItem* node, QString& text) {
      seen = text;
      if (node == keep) text = "Tables";
    });
    for (auto [node, typed, expected] :
         {std::tuple{free, "renamed", "renamed"}, std::tuple{keep, "Other", "Tables"}}) {
      tv.SelectNode(node);
      tv.editItem(node);
      // The line edit exists only while editItem is open; findChild finds it among the view's
      // children.
      auto* line = tv.findChild<QLineEdit*>();
      QVERIFY(line != nullptr);
      line->selectAll();
      QTest::keyClicks(line, typed);
      QTest::keyClick(line, Qt::Key_Return);
      QTRY_COMPARE(seen, QString(typed));  // the delegate commits through a queued call
      QCOMPARE(node->text(0), QString(expected));
    }
  }

  // SetChecked, SetItemEnabled and SetItemIndex called from code must leave the spy at 0. Only the
  // simulated user toggle may emit, and it carries index 0.
  void checkListReportsOnlyUserChanges() {
    TECheckListBox lb;
    lb.resize(200, 200);
    lb.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lb));
    QSignalSpy checks(&lb, &TECheckListBox::clickCheck);
    lb.AddItem("one");
    lb.AddItem("two");
    lb.SetChecked(1, true);
    lb.SetItemEnabled(0, false);
    lb.SetItemIndex(1);
    QCOMPARE(checks.count(), 0);
    QVERIFY(lb.Checked(1));
    QVERIFY(!lb.ItemEnabled(0));
    QCOMPARE(lb.ItemIndex(), 1);
    // Item 0 is enabled again before the click, because a disabled item ignores toggling (see the
    // next test).
    lb.SetItemEnabled(0, true);
    // A click on the check box of item 0.
    QRect r = lb.visualItemRect(lb.item(0));
    QTest::mouseClick(lb.viewport(), Qt::LeftButton, {}, QPoint(r.left() + 10, r.center().y()));
    if (checks.count() == 0)  // styles differ in where the box sits; toggle by key then
      QTest::keyClick(&lb, Qt::Key_Space);
    QCOMPARE(checks.count(), 1);
    QCOMPARE(checks.at(0).at(0).toInt(), 0);
    QVERIFY(lb.Checked(0));
  }

  // A disabled item must ignore both the click and Space, with no emission and no tick, yet it can
  // still be selected in multi-select mode.
  void disabledCheckListItemIsSelectableButNotTickable() {
    TECheckListBox lb;
    lb.setMultiSelect(true);
    lb.resize(200, 200);
    lb.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lb));
    QSignalSpy checks(&lb, &TECheckListBox::clickCheck);
    lb.AddItem("text");
    lb.AddItem("number");
    lb.SetItemEnabled(0, false);
    const QRect r = lb.visualItemRect(lb.item(0));
    QTest::mouseClick(lb.viewport(), Qt::LeftButton, {}, QPoint(r.left() + 10, r.center().y()));
    QTest::keyClick(&lb, Qt::Key_Space);
    QCOMPARE(checks.count(), 0);
    QVERIFY(!lb.Checked(0));
    lb.SetSelected(0, true);
    lb.SetSelected(1, true);
    QCOMPARE(lb.SelCount(), 2);
    lb.SetItemEnabled(0, true);
    QVERIFY(lb.ItemEnabled(0));
  }

  // In single-select mode, selecting item 2 after item 0 still leaves one selection. Once
  // MultiSelect is set through the Qt property system, both stay selected.
  void multiSelectAllowsSeveralItems() {
    TECheckListBox lb;
    for (const char* s : {"a", "b", "c"}) lb.AddItem(s);
    QVERIFY(!lb.MultiSelect());
    lb.SetSelected(0, true);
    lb.SetSelected(2, true);
    QCOMPARE(lb.SelCount(), 1);
    lb.setProperty("MultiSelect", true);
    QVERIFY(lb.MultiSelect());
    lb.SetSelected(0, true);
    lb.SetSelected(2, true);
    QCOMPARE(lb.SelCount(), 2);
    QVERIFY(lb.Selected(0) && !lb.Selected(1) && lb.Selected(2));
  }
};

int main(int argc, char** argv) {
  SetDefaultGLFormat();
  QApplication app(argc, argv);
  ControlsTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "controls_test.moc"
