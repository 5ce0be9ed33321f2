#pragma once
// The icon kinds drawn from SVG path data: one filled glyph each, with a
// small path-data reader for the commands M, L, H, V, C, S and Z.
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <map>
#include <utility>

namespace morvane::look {

// One glyph: view-box side, a translation applied to every path, the fill
// rule ("nonzero" or "evenodd") and the path-data texts.
struct _Hinh {
    double khung = 24.0;
    double tx = 0.0;
    double ty = 0.0;
    QString quy = QStringLiteral("nonzero");
    QStringList net;
};

// "camera", "gear", "eye", "eye_off".
const std::map<QString, _Hinh>& SVG();

// Reads SVG path data (M, L, H, V, C, S, Z, absolute and relative). Anything
// else, or numbers before the first command, ends the reading: the path read
// so far is the answer.
QPainterPath duong(const QString& d);

// The glyph's combined path (translated, with its fill rule) and its view-box
// side; parsed once per name and kept. An unknown name gives an empty path.
std::pair<QPainterPath, double> hinh(const QString& name);

}  // namespace morvane::look
