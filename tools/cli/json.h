// JSON on stdout: numbers that are not finite as null, one object a line (the
// search's hits) or indented (a single answer).
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <vector>

QJsonValue JsonReal(double d);
QJsonArray JsonReals(const std::vector<double>& v);
// The object and a line break on stdout, indented or on one line, flushed.
void PrintJson(const QJsonObject& o, bool oneLine);
