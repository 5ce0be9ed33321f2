// Property lists as bundles carry them: XML ("<plist><dict>…") and binary
// ("bplist00"). Only the top-level dictionary's text values are kept.
#include "update/updater.h"

#include "settings/i18n.h"

#include <QFile>
#include <QXmlStreamReader>

namespace morvane::update {

namespace {

using Entries = std::vector<std::pair<QString, QString>>;

[[noreturn]] void broken(const QString& why) { throw UpdateError(why); }

// Expects a plist root whose first child is a dict, then reads the dict's children as key/value
// pairs. Only string values are kept; keys with any other value type, and any non-key element, are
// skipped.
Entries read_xml(const QByteArray& bytes) {
    QXmlStreamReader xml(bytes);
    Entries out;
    if (!xml.readNextStartElement() || xml.name() != QStringLiteral("plist"))
        broken(xml.hasError() ? xml.errorString() : i18n::t("upd.not_plist"));
    if (!xml.readNextStartElement() || xml.name() != QStringLiteral("dict"))
        broken(xml.hasError() ? xml.errorString() : i18n::t("upd.plist_no_dict"));
    while (xml.readNextStartElement()) {
        if (xml.name() != QStringLiteral("key")) {
            xml.skipCurrentElement();
            continue;
        }
        const QString key = xml.readElementText();
        // A key that has no following element ends the walk.
        if (!xml.readNextStartElement()) break;
        if (xml.name() == QStringLiteral("string"))
            out.emplace_back(key, xml.readElementText());
        else
            xml.skipCurrentElement();
    }
    // readNextStartElement also returns false on a parse error, so errors during the walk are
    // reported only here, after the loop.
    if (xml.hasError()) broken(xml.errorString());
    return out;
}

// Binary form: objects addressed through an offset table described by the
// 32-byte trailer. Every read is bounds-checked.
class Binary {
public:
    // The trailer is the last 32 bytes: byte 6 is the width of each offset-table entry, byte 7 the
    // width of object references, and bytes 8, 16 and 24 start big-endian counts for objects, the
    // top object and the table position. The minimum of 40 bytes is the 8-byte magic plus the
    // trailer.
    explicit Binary(const QByteArray& d) : _d(d) {
        if (_d.size() < 8 + 32) broken(i18n::t("upd.plist_short"));
        const qsizetype t = _d.size() - 32;
        _off_size = int(u8(t + 6));
        _ref_size = int(u8(t + 7));
        _count = be(t + 8, 8);
        _top = be(t + 16, 8);
        _table = be(t + 24, 8);
        // The table must fit before the trailer. For example, 10 objects with 2-byte offsets need
        // 20 bytes between _table and t. Dividing instead of multiplying keeps the test free of
        // overflow.
        if (_off_size < 1 || _off_size > 8 || _ref_size < 1 || _ref_size > 8 || _count == 0 || _top >= _count ||
            _table >= quint64(t) || _count > (quint64(t) - _table) / quint64(_off_size))
            broken(i18n::t("upd.plist_broken"));
    }

    Entries top_dict() {
        // A dictionary (kind 0xD) stores all n key references first, then n value references. With
        // n = 2 and 1-byte references, the keys are at start and start+1 and the values at start+2
        // and start+3.
        const auto [kind, n, start] = header(_top);
        if (kind != 0xD) broken(i18n::t("upd.plist_no_dict"));
        Entries out;
        for (quint64 i = 0; i < n; ++i) {
            const quint64 k = be(start + qsizetype(i * _ref_size), _ref_size);
            const quint64 v = be(start + qsizetype((n + i) * _ref_size), _ref_size);
            auto key = text(k);
            auto value = text(v);
            // Pairs whose key or value is not a text object are dropped.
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
        if (pos < 0 || pos >= _d.size()) broken(i18n::t("upd.plist_broken"));
        return quint8(_d[pos]);
    }
    quint64 be(qsizetype pos, int n) const {
        quint64 v = 0;
        for (int i = 0; i < n; ++i) v = (v << 8) | u8(pos + i);
        return v;
    }
    qsizetype offset(quint64 obj) const {
        if (obj >= _count) broken(i18n::t("upd.plist_broken"));
        const quint64 off = be(qsizetype(_table + obj * quint64(_off_size)), _off_size);
        // Objects must start before the trailer.
        if (off >= quint64(_d.size() - 32)) broken(i18n::t("upd.plist_broken"));
        return qsizetype(off);
    }
    Head header(quint64 obj) const {
        const qsizetype pos = offset(obj);
        const quint8 marker = u8(pos);
        // The high nibble is the kind and the low nibble the count. A low nibble of 0xF means the
        // count follows as an integer object whose low nibble is the log2 of its byte width; for
        // example, 0x11 means a 2-byte count. Kinds 0x0 to 0x3 keep the nibble as it is.
        Head h{marker >> 4, quint64(marker & 0x0F), pos + 1};
        if (h.count == 0x0F && h.kind != 0x0 && h.kind != 0x1 && h.kind != 0x2 && h.kind != 0x3) {
            const quint8 int_marker = u8(h.start);
            if ((int_marker >> 4) != 0x1 || (int_marker & 0x0F) > 3) broken(i18n::t("upd.plist_broken"));
            const int bytes = 1 << (int_marker & 0x0F);
            h.count = be(h.start + 1, bytes);
            h.start += 1 + bytes;
        }
        // Capping the count at the file size bounds the loops and the reserve that follow.
        if (h.count > quint64(_d.size())) broken(i18n::t("upd.plist_broken"));
        return h;
    }
    std::optional<QString> text(quint64 obj) const {
        const Head h = header(obj);
        if (h.kind == 0x5) {
            // Reading the run's last byte checks that the whole run lies inside the data. With a
            // count of 0 it touches the marker byte instead.
            u8(h.start + qsizetype(h.count) - 1);  // bounds
            return QString::fromLatin1(_d.constData() + h.start, qsizetype(h.count));
        }
        if (h.kind == 0x6) {
            QString s;
            s.reserve(qsizetype(h.count));
            // Kind 0x6 holds big-endian UTF-16 units, and each one is read through the
            // bounds-checked be.
            for (quint64 i = 0; i < h.count; ++i) s.append(QChar(char16_t(be(h.start + qsizetype(2 * i), 2))));
            return s;
        }
        return std::nullopt;
    }

    // Only a reference is held, so a Binary must not outlive the byte array it was given.
    const QByteArray& _d;
    int _off_size = 0, _ref_size = 0;
    quint64 _count = 0, _top = 0, _table = 0;
};

}  // namespace

std::vector<std::pair<QString, QString>> read_plist(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw UpdateError(f.errorString() + QStringLiteral(": ") + path);
    const QByteArray bytes = f.readAll();
    // The 8-byte magic selects the binary reader; anything else is treated as XML.
    if (bytes.startsWith("bplist00")) return Binary(bytes).top_dict();
    return read_xml(bytes);
}

}  // namespace morvane::update
