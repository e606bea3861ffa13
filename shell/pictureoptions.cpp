/*
 * Builds the row of controls shown beside the file name and turns it into a PictureChoice and
 * back. The offer fixes at construction which controls can be used, and choice respects that.
 */
#include "shell/pictureoptions.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

PictureOptions::PictureOptions(const PictureOffer& offer, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new QLabel(QStringLiteral("Size:"), this));
  auto side = [&](int value) {
    auto* box = new QSpinBox(this);
    // The range comes before the value, since a spin box starts with 0 to 99 and would cut 800
    // down to 99. A side below 16 shows as 16.
    box->setRange(16, kMaxPictureSide);
    box->setValue(value);
    box->setEnabled(offer.sizeFree);
    row->addWidget(box);
    return box;
  };
  width_ = side(offer.size.width());
  row->addWidget(new QLabel(QStringLiteral("x"), this));
  height_ = side(offer.size.height());
  row->addWidget(new QLabel(QStringLiteral("pixels"), this));
  row->addSpacing(16);
  axes_ = new QCheckBox(QStringLiteral("Axes"), this);
  axes_->setEnabled(offer.axes);
  axes_->setToolTip(QStringLiteral("The region's numbers around the picture"));
  row->addWidget(axes_);
  bar_ = new QCheckBox(QStringLiteral("Colour bar"), this);
  bar_->setEnabled(offer.colorbar);
  bar_->setVisible(offer.colorbar);
  bar_->setToolTip(QStringLiteral("The colour map beside the picture, with the counts"));
  row->addWidget(bar_);
  row->addStretch(1);
}

PictureChoice PictureOptions::choice() const {
  // A box the offer disabled counts as off even if setChoice has checked it.
  return {QSize(width_->value(), height_->value()), axes_->isEnabled() && axes_->isChecked(),
          bar_->isEnabled() && bar_->isChecked()};
}

void PictureOptions::setChoice(const PictureChoice& c) {
  // The spin boxes limit the size to their range: 20000 becomes 16384.
  width_->setValue(c.size.width());
  height_->setValue(c.size.height());
  axes_->setChecked(c.axes);
  bar_->setChecked(c.colorbar);
}
