// What Save Picture offers beside the file name: the picture's size (the window's,
// or another, drawn again), the axes of the view's region, a density's colour bar.
#pragma once

#include <QSize>
#include <QWidget>

class QCheckBox;
class QSpinBox;

// The largest side of a picture drawn again.
inline constexpr int kMaxPictureSide = 16384;

struct PictureOffer {
  QSize size;             // the window's picture
  bool sizeFree = true;   // another size may be chosen
  bool axes = false;      // the axes can be drawn (2D and bifurcation views)
  bool colorbar = false;  // a colour bar can be drawn (densities)
};

struct PictureChoice {
  QSize size;
  bool axes = false;
  bool colorbar = false;
};

class PictureOptions : public QWidget {
  Q_OBJECT

 public:
  explicit PictureOptions(const PictureOffer& offer, QWidget* parent = nullptr);
  PictureChoice choice() const;
  void setChoice(const PictureChoice& c);

 private:
  QSpinBox* width_;
  QSpinBox* height_;
  QCheckBox* axes_;
  QCheckBox* bar_;
};
