// Property lists as bundles carry them: XML ("<plist><dict>…") and binary
// ("bplist00"). Only the top-level dictionary's text values are kept.
#include "update/updater.h"

#include <QFile>
#include <QXmlStreamReader>

namespace morvane::update {

namespace {

using Entries = std::vector<std::pair<QString, QString>>;

[[noreturn]] void broken(const QString& why) { throw UpdateError(why); }

Entries read_xml(const QByteArray& bytes) {
    QXmlStreamReader xml(bytes);
    Entries out;
    if (!xml.readNextStartElement() || xml.name() != QStringLiteral("plist"))
        broken(xml.hasError() ? xml.errorString() : QStringLiteral("không phải property list"));
    if (!xml.readNextStartElement() || xml.name() != QStringLiteral("dict"))
        broken(xml.hasError() ? xml.errorString() : QStringLiteral("property list không có dict ở gốc"));
    while (xml.readNextStartElement()) {
        if (xml.name() != QStringLiteral("key")) {
            xml.skipCurrentElement();
            continue;
        }
        const QString key = xml.readElementText();
        if (!xml.readNextStartElement()) break;
        if (xml.name() == QStringLiteral("string"))
            out.emplace_back(key, xml.readElementText());
        else
            xml.skipCurrentElement();
    }
    if (xml.hasError()) broken(xml.errorString());
    return out;
}

// Binary form: objects addressed through an offset table described by the
// 32-byte trailer. Every read is bounds-checked.
class Binary {
public:
    explicit Binary(const QByteArray& d) : d_(d) {
        if (d_.size() < 8 + 32) broken(QStringLiteral("property list nhị phân quá ngắn"));
        const qsizetype t = d_.size() - 32;
        off_size_ = int(u8(t + 6));
        ref_size_ = int(u8(t + 7));
        count_ = be(t + 8, 8);
        top_ = be(t + 16, 8);
        table_ = be(t + 24, 8);
        if (off_size_ < 1 || off_size_ > 8 || ref_size_ < 1 || ref_size_ > 8 || count_ == 0 ||
            top_ >= count_ || table_ >= quint64(t) || count_ > (quint64(t) - table_) / quint64(off_size_))
            broken(QStringLiteral("property list nhị phân hỏng"));
    }

    Entries top_dict() {
        const auto [kind, n, start] = header(top_);
        if (kind != 0xD) broken(QStringLiteral("property list không có dict ở gốc"));
        Entries out;
        for (quint64 i = 0; i < n; ++i) {
            const quint64 k = be(start + qsizetype(i * ref_size_), ref_size_);
            const quint64 v = be(start + qsizetype((n + i) * ref_size_), ref_size_);
            auto key = text(k);
            auto value = text(v);
            if (key && value) out.emplace_back(*key, *value);
        }
        return out;
    }

private:
    struct Head {
        int kind;
        quint64 count;
        qsizetype start;
    };

    quint8 u8(qsizetype pos) const {
        if (pos < 0 || pos >= d_.size()) broken(QStringLiteral("property list nhị phân hỏng"));
        return quint8(d_[pos]);
    }
    quint64 be(qsizetype pos, int n) const {
        quint64 v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | u8(pos + i);
        return v;
    }
    qsizetype offset(quint64 obj) const {
        if (obj >= count_) broken(QStringLiteral("property list nhị phân hỏng"));
        const quint64 off = be(qsizetype(table_ + obj * quint64(off_size_)), off_size_);
        if (off >= quint64(d_.size() - 32)) broken(QStringLiteral("property list nhị phân hỏng"));
        return qsizetype(off);
    }
    Head header(quint64 obj) const {
        const qsizetype pos = offset(obj);
        const quint8 marker = u8(pos);
        Head h{marker >> 4, quint64(marker & 0x0F), pos + 1};
        if (h.count == 0x0F && h.kind != 0x0 && h.kind != 0x1 && h.kind != 0x2 && h.kind != 0x3) {
            const quint8 int_marker = u8(h.start);
            if ((int_marker >> 4) != 0x1 || (int_marker & 0x0F) > 3) broken(QStringLiteral("property list nhị phân hỏng"));
            const int bytes = 1 << (int_marker & 0x0F);
            h.count = be(h.start + 1, bytes);
            h.start += 1 + bytes;
        }
        if (h.count > quint64(d_.size())) broken(QStringLiteral("property list nhị phân hỏng"));
        return h;
    }
    std::optional<QString> text(quint64 obj) const {
        const Head h = header(obj);
        if (h.kind == 0x5) {
            u8(h.start + qsizetype(h.count) - 1);  // bounds
            return QString::fromLatin1(d_.constData() + h.start, qsizetype(h.count));
        }
        if (h.kind == 0x6) {
            QString s;
            s.reserve(qsizetype(h.count));
            for (quint64 i = 0; i < h.count; ++i) s.append(QChar(char16_t(be(h.start + qsizetype(2 * i), 2))));
            return s;
        }
        return std::nullopt;
    }

    const QByteArray& d_;
    int off_size_ = 0, ref_size_ = 0;
    quint64 count_ = 0, top_ = 0, table_ = 0;
};

}  // namespace

std::vector<std::pair<QString, QString>> read_plist(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw UpdateError(f.errorString() + QStringLiteral(": ") + path);
    const QByteArray bytes = f.readAll();
    if (bytes.startsWith("bplist00")) return Binary(bytes).top_dict();
    return read_xml(bytes);
}

}  // namespace morvane::update
