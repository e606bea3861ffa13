// What a justify dialog pays for its picture buttons: creating the thirteen
// buttons of the 3D justify dialog (ids 11-16, 20-26), and painting them, against
// the same number of plain QPushButtons in the same run.
//
//   button_bench [--repeats=N]
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "trvbtn/trvbtn.h"

namespace {

const int kIds[] = {11, 12, 13, 14, 15, 16, 20, 21, 22, 23, 24, 25, 26};

// Median nanoseconds of one call of f over `repeats` rounds of `inner` calls.
double Median(int repeats, int inner, const std::function<void()>& f) {
  std::vector<double> t;
  for (int r = 0; r < repeats; ++r) {
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < inner; ++i) f();
    t.push_back(double(clock.nsecsElapsed()) / inner);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = 15;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--repeats=", 10) == 0) repeats = std::max(1, std::atoi(argv[i] + 10));
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  INITBUTTONS();
  QWidget dialog;

  const double plainMake = Median(repeats, 20, [&] {
    for (int id : kIds) {
      QPushButton b(QStringLiteral("ZuzOzizor"), &dialog);
      (void)id;
    }
  });
  const double pictureMake = Median(repeats, 20, [&] {
    for (int id : kIds) ZuzOzizor b(&dialog, id, QStringLiteral("ZuzOzizor"));
  });

  std::vector<QWidget*> plain, pictures;
  for (int id : kIds) {
    plain.push_back(new QPushButton(QStringLiteral("ZuzOzizor"), &dialog));
    pictures.push_back(new ZuzOzizor(&dialog, id, QStringLiteral("ZuzOzizor")));
    plain.back()->resize(18, 18);
  }
  QImage target(64, 64, QImage::Format_RGB32);
  auto paintAll = [&](const std::vector<QWidget*>& ws) {
    for (QWidget* w : ws) w->render(&target);
  };
  const double plainPaint = Median(repeats, 50, [&] { paintAll(plain); });
  const double picturePaint = Median(repeats, 50, [&] { paintAll(pictures); });

  std::printf("13 buttons of the 3D justify dialog (median of %d)\n", repeats);
  std::printf("  create  QPushButton %9.1f us  1.00x   ZuzOzizor %9.1f us  %5.2fx\n",
              plainMake / 1e3, pictureMake / 1e3, pictureMake / plainMake);
  std::printf("  paint   QPushButton %9.1f us  1.00x   ZuzOzizor %9.1f us  %5.2fx\n",
              plainPaint / 1e3, picturePaint / 1e3, picturePaint / plainPaint);
  return 0;
}
