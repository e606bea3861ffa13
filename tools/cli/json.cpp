/*
 * Converts doubles and objects to JSON and writes the text to stdout by length.
 */
#include "tools/cli/json.h"

#include <QJsonDocument>
#include <cmath>
#include <cstdio>

QJsonValue JsonReal(double d) { return std::isfinite(d) ? QJsonValue(d) : QJsonValue(); }

QJsonArray JsonReals(const std::vector<double>& v) {
  QJsonArray a;
  for (double d : v) a.append(JsonReal(d));
  return a;
}

void PrintJson(const QJsonObject& o, bool oneLine) {
  QByteArray json =
      QJsonDocument(o).toJson(oneLine ? QJsonDocument::Compact : QJsonDocument::Indented);
  // Compact output lacks the final line break that indented output already has.
  if (!json.endsWith('\n')) json.append('\n');
  std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
  // Lets a reader on a pipe see each hit at once.
  std::fflush(stdout);
}
