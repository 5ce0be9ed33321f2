#pragma once
// Showing and hiding the side columns, the body split and the working zones.
#include <QObject>
#include <QPointer>
#include <QString>
#include <utility>
#include <vector>

class QSplitter;
class QWidget;

namespace morvane::ui {

class Columns : public QObject {
    Q_OBJECT
public:
    static constexpr int RIGHT_W = 416;  // initial width of the right column
    static constexpr int TRUOT_MS = 220; // column slide

    Columns(QSplitter* body, QWidget* right, QObject* parent = nullptr);

    // A zone ("xem", "preset", "grade", "board") and the widget it covers.
    void add_zone(const QString& zone, QWidget* root);
    // The zone of the widget `obj` lies in, or empty text.
    QString _vung_cua(const QObject* obj) const;
    void _dat_vung(const QString& zone);
    const QString& vung() const { return _vung; }

    // A right-hand tier shown or hidden by its toggle.
    void set_column(QWidget* column, bool on);
    // Splits the body: the centre takes what the right column leaves.
    void _fit_body();

    int _right_w = RIGHT_W;

private:
    QPointer<QSplitter> _body;
    QPointer<QWidget> _right;
    std::vector<std::pair<QString, QPointer<QWidget>>> _zones;
    QString _vung = QStringLiteral("xem");
};

}  // namespace morvane::ui
