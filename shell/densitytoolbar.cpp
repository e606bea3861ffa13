// The density window's tool bar: its rows of controls and what each sets.
#include "shell/densitywnd.h"

#include <QActionGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>

#include "engine/colormap.h"
#include "engine/densitychange.h"
#include "engine/splat.h"
#include "model/extern.h"
#include "shell/viewwnd.h"
#include "view/iterate.h"

namespace {

// The steps count: right-aligned, and cut short with "..." where the row is too
// narrow for it, so that it never pushes a control out of sight.
class ElidingLabel : public QLabel {
 public:
  explicit ElidingLabel(QWidget* parent) : QLabel(parent) {
    // The expanding width takes what the row's buttons leave over, so the count stands at the
    // row's right end.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  // A minimum width of zero lets the layout squeeze the label down to nothing before any button
  // has to give way; the height stays a normal label's.
  QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The contents rectangle leaves out the margins, so the text is cut to the width really free
    // inside them.
    const QRect room = contentsRect();
    painter.drawText(room, Qt::AlignRight | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
  }
};

}  // namespace

// Runs in the constructor before the canvas exists, and needs tone_ filled in first. Each box gets
// its starting value before its signal is connected, so building the rows calls none of the
// setters.
QWidget* DensityWindow::buildToolBar() {
  // Two rows, so that all fits a view of 640 pixels: how the counts are shown,
  // then the run's controls and its steps.
  auto* bars = new QWidget(this);
  auto* rows = new QVBoxLayout(bars);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  auto* bar = new QToolBar(bars);
  bar->setIconSize(QSize(16, 16));
  rows->addWidget(bar);
  // Holds `bar` by reference, so a label goes to whichever row `bar` points to at the time of the
  // call.
  auto label = [&](const char* text) {
    auto* l = new QLabel(QString::fromLatin1(text), bar);
    l->setContentsMargins(6, 0, 3, 0);
    bar->addWidget(l);
  };
  label("Colours");
  colorMaps_ = new QComboBox(bar);
  for (const ColorMap& m : ColorMaps()) colorMaps_->addItem(QString::fromLatin1(m.name));
  // The distance from the first map is the index, which holds only while tone_.map points into the
  // ColorMaps() array itself: the third map gives 2.
  colorMaps_->setCurrentIndex(int(tone_.map - ColorMaps().data()));
  colorMaps_->setToolTip("The colour map from the fewest hits to the most");
  bar->addWidget(colorMaps_);
  connect(colorMaps_, &QComboBox::currentIndexChanged, this, &DensityWindow::setColorMap);

  // Makes a labelled box and returns it unconnected; the caller connects it once the starting
  // value is in.
  auto scale = [&](const char* text, double value, const char* tip) {
    label(text);
    auto* box = new QDoubleSpinBox(bar);
    box->setRange(0.1, 10);
    box->setSingleStep(0.1);
    box->setDecimals(2);
    box->setValue(value);
    box->setToolTip(QString::fromLatin1(tip));
    bar->addWidget(box);
    return box;
  };
  gamma_ = scale("Gamma", tone_.gamma, "Above 1 brings out the sparse parts");
  connect(gamma_, &QDoubleSpinBox::valueChanged, this, &DensityWindow::setGamma);
  exposure_ = scale("Exposure", tone_.exposure, "Above 1 saturates the densest parts");
  connect(exposure_, &QDoubleSpinBox::valueChanged, this, &DensityWindow::setExposure);

  // Supersampling, label and box as one, ends the first row where it fits and
  // starts the second where it does not (a tiled window): a tool bar outside a
  // main window would hide it behind a "»" that shows nothing.
  auto* pair = new QWidget(bar);
  auto* pairLayout = new QHBoxLayout(pair);
  pairLayout->setContentsMargins(0, 0, 0, 0);
  pairLayout->setSpacing(0);
  auto* pairLabel = new QLabel(QStringLiteral("Supersampling"), pair);
  pairLabel->setContentsMargins(6, 0, 3, 0);
  pairLayout->addWidget(pairLabel);
  supersampleBox_ = new QComboBox(pair);
  // Item i stands for the factor i + 1, and arg() fills both places: index 1 reads "2 x 2", four
  // cells to a pixel.
  for (int s = 1; s <= kMaxSupersample; ++s) supersampleBox_->addItem(QStringLiteral("%1 x %1").arg(s));
  supersampleBox_->setToolTip("Cells counted per pixel, for smooth edges");
  pairLayout->addWidget(supersampleBox_);
  connect(supersampleBox_, &QComboBox::currentIndexChanged, this,
          [this](int i) { setSupersample(i + 1); });
  // Wrapped in an action so that placeSupersampling() can move the pair between rows by removing
  // and adding that action. The action takes ownership of the pair.
  supersampling_ = new QWidgetAction(this);
  supersampling_->setDefaultWidget(pair);
  bar->addAction(supersampling_);
  firstBar_ = bar;

  bar = new QToolBar(bars);
  secondBar_ = bar;
  bar->setIconSize(QSize(16, 16));
  rows->addWidget(bar);
  pause_ = bar->addAction("Pause");
  pause_->setCheckable(true);
  pause_->setToolTip("Pause or resume the counting");
  // toggled, unlike triggered, also fires when code changes the check mark, and setPaused() counts
  // on that.
  connect(pause_, &QAction::toggled, this, &DensityWindow::setPaused);
  restartHere_ = bar->addAction("Restart at this size");
  restartHere_->setToolTip("Count again at the window's size; until then the counts go on "
                           "and the picture is shown scaled");
  // followSize() enables it once the size being counted differs from the window's.
  restartHere_->setEnabled(false);
  connect(restartHere_, &QAction::triggered, this, &DensityWindow::restartAtThisSize);
  QAction* save = bar->addAction("Save PNG...");
  // A tool button drops a trailing "..." from its action's text; this one says it.
  save->setIconText(save->text());
  save->setToolTip("Save the picture as a PNG file");
  connect(save, &QAction::triggered, this, &DensityWindow::savePicture);
  steps_ = new ElidingLabel(bar);
  steps_->setContentsMargins(6, 0, 6, 0);
  bar->addWidget(steps_);
  // Writes into steps_, so it must come after the label is made; with no engine yet it shows zero.
  showSteps();
  // How the counts are made and seen, a row of its own: the others are full
  // at 480 pixels.
  {
    auto* look = new QToolBar(bars);
    look->setIconSize(QSize(16, 16));
    rows->addWidget(look);
    // From here `bar` is the third row, and the actions added below land there.
    bar = look;
  }
  auto* splatMenu = new QMenu(this);
  auto* splatGroup = new QActionGroup(splatMenu);
  const char* const splatNames[] = {"Auto (lines for flows, points for maps)", "Points", "Lines",
                                    "Lines by time"};
  // The position in the menu is the index setSplat() looks up, so the names here and the kinds
  // there must keep the same order: "Lines" is 2, which is kLine there.
  for (int i = 0; i < 4; ++i) {
    QAction* choice = splatMenu->addAction(QString::fromLatin1(splatNames[i]));
    choice->setCheckable(true);
    choice->setChecked(i == 0);
    splatGroup->addAction(choice);
    connect(choice, &QAction::triggered, this, [this, i] { setSplat(i); });
  }
  QAction* splatAction = bar->addAction("Splat");
  splatAction->setMenu(splatMenu);
  splatAction->setToolTip("What each step adds: a hit where it lands, or its segment "
                          "weighted by length, or by time");
  if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(splatAction)))
    button->setPopupMode(QToolButton::InstantPopup);
  // The letters are the system's as it is when the menu opens.
  colorByMenu_ = new QMenu(this);
  colorByGroup_ = new QActionGroup(colorByMenu_);
  connect(colorByMenu_, &QMenu::aboutToShow, this, &DensityWindow::fillColorByMenu);
  // Filled once now as well, so that setColorBy() finds entries to check even before the menu has
  // been opened.
  fillColorByMenu();
  QAction* colorByAction = colorByAction_ = bar->addAction("Colour by");
  colorByAction->setMenu(colorByMenu_);
  colorByAction->setToolTip("The hue: the density alone, or the mean in each pixel of the "
                            "steps' speed, direction, age or a variable, the density its "
                            "brightness");
  if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(colorByAction)))
    button->setPopupMode(QToolButton::InstantPopup);
  auto* shadeMenu = new QMenu(this);
  auto* shadeGroup = new QActionGroup(shadeMenu);
  const char* const shadeNames[] = {"None", "Depth", "Solid"};
  // The same tie by position as for the splats: k indexes the kinds in setShade().
  for (int k = 0; k < 3; ++k) {
    QAction* choice = shadeMenu->addAction(QString::fromLatin1(shadeNames[k]));
    choice->setCheckable(true);
    choice->setChecked(k == 0);
    shadeGroup->addAction(choice);
    connect(choice, &QAction::triggered, this, [this, k] { setShade(k); });
  }
  shadeAction_ = bar->addAction("Shade");
  shadeAction_->setMenu(shadeMenu);
  shadeAction_->setToolTip("3D views: fog by depth, nearer brighter, or the density lit as a "
                           "surface by a light over your left shoulder");
  if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(shadeAction_)))
    button->setPopupMode(QToolButton::InstantPopup);
  stereoMenu_ = new QMenu(this);
  auto* stereoGroup = new QActionGroup(stereoMenu_);
  const char* const stereoNames[] = {"Off", "Anaglyph", "Pair"};
  for (int k = 0; k < 3; ++k) {
    QAction* choice = stereoMenu_->addAction(QString::fromLatin1(stereoNames[k]));
    choice->setCheckable(true);
    choice->setChecked(k == 0);
    stereoGroup->addAction(choice);
    connect(choice, &QAction::triggered, this, [this, k] { setStereo(k); });
  }
  stereoAction_ = bar->addAction("Stereo");
  stereoAction_->setMenu(stereoMenu_);
  stereoAction_->setToolTip("3D views: one picture for each eye, as a red-cyan anaglyph for "
                            "red-cyan glasses, or side by side for parallel viewing");
  if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(stereoAction_)))
    button->setPopupMode(QToolButton::InstantPopup);
  return bars;
}

// Both the button and callers in code come through here. The button's check mark is the paused
// state itself, which paused() reads back.
void DensityWindow::setPaused(bool paused) {
  if (pause_->isChecked() != paused) return pause_->setChecked(paused);  // comes back here
  pause_->setText(paused ? "Resume" : "Pause");
  // With no engine the button alone keeps the wish; started() reads it and pauses the new run.
  if (!engine_) return;
  // The right eye's engine exists only in a stereo run; both must stop and go on together.
  for (DensityEngine* e : {engine_.get(), rightEye_.get()}) {
    if (!e) continue;
    if (paused)
      e->Pause();
    else
      e->Resume();
  }
  if (paused) shownFinal_ = false;  // one more picture, of the counts it stopped at
}

void DensityWindow::setColorMap(int index) {
  if (index < 0 || size_t(index) >= ColorMaps().size()) return;
  // Changing the box emits its signal, which calls this again with the box already agreeing; only
  // that second call sets the map.
  if (colorMaps_->currentIndex() != index) return colorMaps_->setCurrentIndex(index);
  tone_.map = &ColorMaps()[size_t(index)];
  // Makes the next free tick draw a new picture even when the counting is paused; the counts are
  // kept.
  toneChanged_ = true;
}

void DensityWindow::setGamma(double gamma) {
  // The box rounds to two decimals and clamps to its range, and its signal brings back the value
  // it took. Asked for 20, it goes to 10 and calls here with 10; if it stood at 10 already, no
  // signal comes and nothing changes.
  if (gamma_->value() != gamma) return gamma_->setValue(gamma);
  tone_.gamma = gamma_->value();
  toneChanged_ = true;
}

void DensityWindow::setExposure(double exposure) {
  if (exposure_->value() != exposure) return exposure_->setValue(exposure);
  tone_.exposure = exposure_->value();
  toneChanged_ = true;
}

void DensityWindow::setSupersample(int s) {
  s = std::clamp(s, 1, kMaxSupersample);
  // The box counts from 0 and the factor from 1: s = 3 selects index 2, whose signal returns here
  // with 3.
  if (supersampleBox_->currentIndex() != s - 1) return supersampleBox_->setCurrentIndex(s - 1);
  supersample_ = s;  // the next tick starts again with it
}

void DensityWindow::setSplat(int index) {
  const DensitySplat kinds[] = {DensitySplat::kDefault, DensitySplat::kPoint, DensitySplat::kLine,
                                DensitySplat::kLineTime};
  if (index < 0 || index >= 4) return;
  // Choosing the kind already in use starts nothing, since mayHaveChanged() compares it with the
  // one last looked at.
  splat_ = kinds[index];  // the next tick starts again with it
}

void DensityWindow::fillColorByMenu() {
  // Deletes the old entries, which the menu owns, and so takes them out of the group too.
  colorByMenu_->clear();
  auto add = [&](const QString& text, ColorByChoice by) {
    QAction* choice = colorByMenu_->addAction(text);
    choice->setCheckable(true);
    choice->setChecked(by == colorBy_);
    // The name setColorBy() matches to move the check mark; it need not be the text shown.
    choice->setData(QString::fromStdString(ColorByName(by)));
    colorByGroup_->addAction(choice);
    connect(choice, &QAction::triggered, this, [this, by] { setColorBy(by); });
  };
  add("Density", {});
  add("Speed", {ColorBy::kSpeed, 0});
  add("Direction", {ColorBy::kDirection, 0});
  add("Age", {ColorBy::kAge, 0});
  ViewWindow* view = ViewFromHandle(view_);
  // A view that is gone gives kMaxAttractors, so the test below returns before it touches the null
  // pointer.
  const uint16_t w = view ? view->state().wAttr : kMaxAttractors;
  if (w >= kMaxAttractors || view->state().wType == kViewBifurcation) return;
  const StepSource src = AttractorSource(Attractor[w]);
  bool first = true;
  for (int i = 0; i < src.count; ++i)
    if (src.letters[i] >= 'a' && src.letters[i] <= 'z') {
      // The separator waits for the first variable, so a system without letters from a to z ends
      // its menu at "Age".
      if (first) colorByMenu_->addSeparator();
      first = false;
      add(QStringLiteral("Variable %1").arg(QLatin1Char(src.letters[i])),
          {ColorBy::kCoord, src.letters[i]});
    }
}

void DensityWindow::setShade(int index) {
  const DensityShade kinds[] = {DensityShade::kNone, DensityShade::kDepth, DensityShade::kSolid};
  if (index < 0 || index >= 3) return;
  // From Depth to Solid the run goes on and only the picture is redrawn; from None to either, the
  // run starts again to gather depths.
  shade_ = kinds[index];  // a new run at the next tick when depths come or go
  toneChanged_ = true;
}

void DensityWindow::setStereo(int index) {
  const DensityStereo kinds[] = {DensityStereo::kOff, DensityStereo::kAnaglyph,
                                 DensityStereo::kPair};
  // Each eye's picture is the density's own colours, as with Shade.
  if (index >= 0 && index < 3 && (index == 0 || colorBy_.by == ColorBy::kDensity)) {
    stereo_ = kinds[index];  // a new run at the next tick when the eyes come or go
    toneChanged_ = true;
  }
  const QList<QAction*> choices = stereoMenu_->actions();
  // The click has already moved the check mark, so it is set back from stereo_ here. Anaglyph
  // asked for while colouring by speed is refused, and "Off" is checked again. The menu's entries
  // must match `kinds` one for one.
  for (int k = 0; k < int(choices.size()); ++k) choices[k]->setChecked(kinds[k] == stereo_);
}

void DensityWindow::setColorBy(const ColorByChoice& by) {
  // Colouring by a value and stereo exclude each other: setStereo() refuses the one, this the
  // other.
  if (by == colorBy_ || stereo_ != DensityStereo::kOff) return;
  colorBy_ = by;  // the next tick starts again with it
  const ColorMap& map = by.by == ColorBy::kDensity ? DefaultColorMap() : DefaultColorByMap(by.by);
  // Replaces whatever map was chosen before with the default for the new colouring. The
  // subtraction needs `map` to be an element of ColorMaps(), not a copy.
  setColorMap(int(&map - ColorMaps().data()));
  const QString name = QString::fromStdString(ColorByName(by));
  for (QAction* a : colorByMenu_->actions())
    if (a->isCheckable()) a->setChecked(a->data().toString() == name);
}

// Called on each resize of the window; moves the pair only when its row has to change.
void DensityWindow::placeSupersampling() {
  QWidget* pair = supersampling_->defaultWidget();
  const bool first = firstBar_->actions().contains(supersampling_);
  // The first row's width with the pair at its end.
  const int pairWidth = pair->sizeHint().width() + firstBar_->layout()->spacing();
  // Always the width with the pair included, wherever it stands now, so the answer does not flip
  // with each move. A row of 420 with a pair of 140 and spacing 4 needs 564: at 560 pixels the
  // pair goes to the second row.
  const int full = firstBar_->sizeHint().width() + (first ? 0 : pairWidth);
  const bool fits = full <= width();
  if (fits == first) return;
  (first ? firstBar_ : secondBar_)->removeAction(supersampling_);
  if (fits)
    firstBar_->addAction(supersampling_);
  else
    secondBar_->insertAction(secondBar_->actions().value(0), supersampling_);
  // Removing the action from a tool bar hides its widget, so the pair must be shown again.
  pair->show();
}
