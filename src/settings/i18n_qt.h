#pragma once
// Qt's own texts in the interface language: the buttons and labels of Qt's
// file dialog, the standard dialog buttons and a text field's menu. Debian
// ships no Vietnamese translation of Qt, so they come from the message table
// (rows "qt.*", whose English text is Qt's own).
#include <QString>
#include <QTranslator>
#include <span>
#include <string_view>

namespace morvane::i18n {

// One of Qt's texts: its translation context, its source text, and the row
// of the message table that says it.
struct QtText {
    const char* context;
    const char* source;
    std::string_view key;
};
// Every Qt text the program translates.
std::span<const QtText> QT_TEXTS();

// Answers Qt's texts in `lang`; every other text (and every text in English)
// is left to Qt.
class TableTranslator : public QTranslator {
public:
    explicit TableTranslator(const QString& lang, QObject* parent = nullptr);
    QString translate(const char* context, const char* source, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return _english; }

private:
    std::string _lang;
    bool _english = false;
};

}  // namespace morvane::i18n
