// The map's annotation labels over its view.
#include <optional>

#include "core/numtext.h"
#include "core/model/map.h"
#include "core/scene/scene.h"
#include "core/scene/vismap.h"

namespace tessavo {

// X and Y are zeroed first, so a missing view, a first view object that is not a point set, or an
// Index outside that set answers false with both at 0.
bool TMap::PointWindowPos(int Index, int& X, int& Y) const {
  X = Y = 0;
  if (!VisMap || VisMap->Objects.Count() == 0) return false;
  const auto* points = dynamic_cast<const TVisPoint*>(VisMap->Objects.GetItem(0));
  if (points == nullptr || Index < 0 || static_cast<std::size_t>(Index) >= points->Count()) return false;
  return points->GetWindowPos(Index, X, Y);
}

// Gives one label per row that has a non-empty text and whose record the view can place. A row too
// short to hold a text, or whose point has no window position, is passed over.
std::vector<TViewLabel> TMap::AnnotationLabels() const {
  std::vector<TViewLabel> labels;
  for (const TArray1S& row : Annotations) {
    if (row.size() <= static_cast<std::size_t>(kAnnotText) || row[kAnnotText].empty()) continue;
    const std::optional<std::int32_t> size = ParseInt32(row[kAnnotFontSize]);
    const std::optional<std::int32_t> record = ParseInt32(row[kAnnotRecord]);
    if (!size || !record) break;  // the labels after a bad number are not drawn
    TViewLabel label;
    if (!PointWindowPos(*record, label.X, label.Y)) continue;
    // Sizes below 8 take the smaller font.
    label.Font = *size < 8 ? "Small Fonts" : "MS Sans Serif";
    label.Size = *size;
    label.Text = row[kAnnotText];
    labels.push_back(std::move(label));
  }
  return labels;
}

void TMap::PaintAnnotations() {
  // The labels are not drawn here: a new render makes the view call its OverlayLabels, which
  // RecreateView wires to AnnotationLabels.
  if (VisMap && VisMap->Host() != nullptr) VisMap->Host()->RequestRender();
}

}  // namespace tessavo
