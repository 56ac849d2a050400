// The program's check list box: a list whose items carry a check box each,
// with single or multiple selection (MultiSelect). clickCheck is emitted when
// the user changes a check mark, itemClick when the user picks an item;
// changes made through the functions below emit neither.
#pragma once

#include <QListWidget>

namespace tessavo {

class TECheckListBox : public QListWidget {
  Q_OBJECT
  Q_PROPERTY(bool MultiSelect READ MultiSelect WRITE setMultiSelect)
public:
  explicit TECheckListBox(QWidget* parent = nullptr);

  bool MultiSelect() const;
  void setMultiSelect(bool on);

  int Count() const { return count(); }
  int AddItem(const QString& text);
  // Removes item Index (nothing for an index outside the list).
  void DeleteItem(int index);
  void Clear();
  QString ItemText(int index) const;

  bool Checked(int index) const;
  void SetChecked(int index, bool on);
  // A disabled item is shown greyed and cannot be ticked by the user; it can
  // still be selected.
  bool ItemEnabled(int index) const;
  void SetItemEnabled(int index, bool on);

  // The focused item (-1 when none); setting it selects that item alone.
  int ItemIndex() const;
  void SetItemIndex(int index);
  bool Selected(int index) const;
  void SetSelected(int index, bool on);
  int SelCount() const;

signals:
  void clickCheck(int index);
  void itemClick();

private:
  bool quiet_ = false;
};

}  // namespace tessavo
