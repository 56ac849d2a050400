/*
 * Builds and tears down maps and their layers, wires a map's view to the map's own handlers, and
 * controls access to a map while a fit runs. TFitHandOver marks the map as handed over for its
 * lifetime and applies the elasticities and node copy asked for in the meantime. SetFitLambda and
 * SetFitMu only record the value while a fit runs without a hand-over. ReadableNodes answers
 * either the live grid or the copy taken at the latest hand-over.
 */
#include "core/model/map.h"

#include <optional>
#include <utility>

#include "core/numtext.h"

namespace tessavo {

// The classic light-grey button face until the user interface sets its own.
TColor ButtonFaceColor = 0xF0F0F0;

TArray2D DefaultTones() {
  TArray2D tones;
  tones.reserve(5);
  for (int b = 0; b < 5; ++b) {
    // Five equal bands with grey levels 0, 64, 128, 191 and 255 out of 255; b = 2 gives 127.5,
    // which rounds to even 128.
    const double value = RoundHalfEven(255.0 * b / 4.0) / 255.0;
    tones.push_back({20.0 * b / 100.0, 20.0 * (b + 1) / 100.0, value, value});
  }
  return tones;
}

TArray2D ToneRows(int n) {
  TArray2D tones;
  if (n < 1) return tones;
  tones.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // A single tone gets level 0; n = 3 gives levels 0, 128/255 (127.5 rounds to even) and 1.
    const double level = n > 1 ? RoundHalfEven(255.0 * i / (n - 1)) / 255.0 : 0.0;
    tones.push_back({static_cast<double>(i) / n, static_cast<double>(i + 1) / n, level, level});
  }
  return tones;
}

// ---- TLayer ----

TLayer::TLayer(TMap* owner, std::string name)
    : Owner(owner),
      Name(std::move(name)),
      Points(std::make_unique<TVisPoint>()),
      Lines(std::make_unique<TVisLine>()),
      Polygons(std::make_unique<TVisPol>()),
      Solids(std::make_unique<TVisGeom>()) {}

TLayer::~TLayer() {
  Points.reset();
  Lines.reset();
  Polygons.reset();
  Solids.reset();
}

void TLayer::SetVisible(std::uint8_t value) {
  Visible = value;
  Points->Visible = value;
  Lines->Visible = value;
  Polygons->Visible = value;
}

// ---- TMap ----

TMap::TMap() : VisMap(std::make_unique<TVisMap>()), Tones(DefaultTones()) {}

TMap::~TMap() {
  Layers.clear();
  VisMap.reset();
  Grid.reset();
}

TLayer* TMap::CurrentLayerObject() const {
  if (CurrentLayer < 0 || CurrentLayer >= LayerCount()) return nullptr;
  return Layers[static_cast<std::size_t>(CurrentLayer)].get();
}

TLayer& TMap::AddLayer(const std::string& name) {
  // The new layer becomes current, and each new layer resets smoothness and correlation radius to
  // their defaults.
  CurrentLayer = LayerCount();
  Layers.push_back(std::make_unique<TLayer>(this, name));
  Smoothness = 1;
  CorrRadius = kDefaultCorrRadius;
  return *Layers.back();
}

void TMap::DeleteLayer(int i) {
  if (i < 0 || i >= LayerCount()) return;
  Layers.erase(Layers.begin() + i);
  // After any deletion the last layer becomes current, or −1 when none remain.
  CurrentLayer = LayerCount() - 1;
}

void TMap::RecreateView() {
  VisMap.reset();
  VisMap = std::make_unique<TVisMap>();
  TVisMap& v = *VisMap;
  v.OnHover = OnHoverHandler;
  v.OnSelect = OnSelectHandler;
  // These callbacks capture this, so the view must not outlive the map.
  v.OnRotate = [this](TVisMap& view) { OnRotateView(view); };
  v.OnViewChange = [this](TVisMap&) { PaintAnnotations(); };
  v.OverlayLabels = [this] { return AnnotationLabels(); };
  v.Objects.Clear();
  v.PanX = 0;
  v.PanY = 0;
  v.Distance = kViewStartDistance;
  v.ShowAxisX = 1;
  v.ShowAxisY = 1;
  v.ShowAxisZ = 1;
  v.Orthogonal = 1;
  v.SetBackColor(ButtonFaceColor);
  v.Tool = 1;
  // Each layer's four scene objects are added again in layer order.
  for (const auto& layer : Layers) {
    v.AddObject(layer->Points.get());
    v.AddObject(layer->Lines.get());
    v.AddObject(layer->Polygons.get());
    v.AddObject(layer->Solids.get());
  }
  v.MakeMarkers();
  v.RotateMarkers();
  v.ScaleMarkers();
}

// Update and its parts: mapscene/mapscene.cpp; the annotation labels:
// model/annotations.cpp; flat tuning: maps/flattuning.cpp.

// ---- the hand-over of a running fit ----

TFitHandOver::TFitHandOver(TMap& m) : m_(m), handedOver_(m.HandedOver), lent_(m.LentAssignment) {
  // The previous flags are saved so that nested hand-overs restore them. Only the outermost
  // hand-over counts, applies the asked elasticities and takes the node copy.
  m_.HandedOver = true;
  m_.LentAssignment = m_.FitWork;
  if (handedOver_) return;
  ++m_.HandOvers;
  TakeAskedElasticities(m_);
  if (m_.NodeCopyAsked && m_.Grid) {
    m_.NodeCopy = m_.Grid->Nodes;
    // The stamp lets ReadableNodes tell whether the copy belongs to the latest hand-over.
    m_.NodeCopyAt = m_.HandOvers;
  }
  m_.NodeCopyAsked = false;
}

TFitHandOver::~TFitHandOver() {
  m_.HandedOver = handedOver_;
  m_.LentAssignment = lent_;
}

namespace {

void SetElasticity(TMap& m, double TMap::*field, std::optional<double> TMap::*asked, double v) {
  // While a fit runs outside a hand-over, the value is only asked and waits for the next
  // hand-over; otherwise it is set at once and any pending ask is dropped.
  if (m.Fitting.load() && !m.HandedOver) {
    m.*asked = v;
    return;
  }
  m.*field = v;
  (m.*asked).reset();
}

}  // namespace

void SetFitLambda(TMap& m, double lambda) { SetElasticity(m, &TMap::Lambda, &TMap::AskedLambda, lambda); }
void SetFitMu(TMap& m, double mu) { SetElasticity(m, &TMap::Mu, &TMap::AskedMu, mu); }

void TakeAskedElasticities(TMap& m) {
  if (m.AskedLambda) m.Lambda = *m.AskedLambda;
  if (m.AskedMu) m.Mu = *m.AskedMu;
  m.AskedLambda.reset();
  m.AskedMu.reset();
}

const TArray2D* ReadableNodes(TMap& m) {
  if (!m.Grid) return nullptr;
  // With no running fit, or inside a hand-over, the live nodes are readable. Otherwise a copy is
  // asked for the next hand-over, and only a copy taken at the latest hand-over is answered;
  // anything else gives nullptr.
  if (!m.Fitting.load() || m.HandedOver) return &m.Grid->Nodes;
  m.NodeCopyAsked = true;
  if (m.NodeCopyAt != m.HandOvers || m.NodeCopy.empty()) return nullptr;
  return &m.NodeCopy;
}

}  // namespace tessavo
