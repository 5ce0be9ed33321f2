/*
 * Translates a fixed set of Qt's own strings from the message table. TEXTS pairs each Qt context
 * and source string with a table key. TableTranslator takes a language when it is built, makes a
 * hash from context and source to key on first use, and answers each matching request with t_in in
 * that language. Strings not in the table, and every request in English, get an empty string,
 * which Qt reads as "no translation".
 */
#include "settings/i18n_qt.h"

#include "settings/i18n.h"

#include <QHash>

namespace morvane::i18n {

namespace {

// Each source must equal Qt's text exactly, with the '&' mnemonics and the trailing space
// included, because the lookup is an exact match on context and source.
constexpr QtText TEXTS[] = {
    // Standard dialog buttons.
    {"QPlatformTheme", "OK", "qt.ok"},
    {"QPlatformTheme", "Cancel", "qt.cancel"},
    {"QPlatformTheme", "Open", "qt.open"},
    {"QPlatformTheme", "Save", "qt.save"},
    {"QPlatformTheme", "Close", "qt.close"},
    {"QPlatformTheme", "&Yes", "qt.yes"},
    {"QPlatformTheme", "&No", "qt.no"},
    {"QPlatformTheme", "Apply", "qt.apply"},
    {"QPlatformTheme", "Discard", "qt.discard"},
    {"QPlatformTheme", "Help", "qt.help"},
    {"QPlatformTheme", "Retry", "qt.retry"},
    {"QPlatformTheme", "Ignore", "qt.ignore"},
    {"QPlatformTheme", "Abort", "qt.abort"},
    // The file dialog.
    {"QFileDialog", "Look in:", "qt.fd_look_in"},
    {"QFileDialog", "Back", "qt.fd_back"},
    {"QFileDialog", "Go back", "qt.fd_go_back"},
    {"QFileDialog", "Forward", "qt.fd_forward"},
    {"QFileDialog", "Go forward", "qt.fd_go_forward"},
    {"QFileDialog", "Parent Directory", "qt.fd_parent"},
    {"QFileDialog", "Go to the parent directory", "qt.fd_go_parent"},
    {"QFileDialog", "Create New Folder", "qt.fd_create_folder"},
    {"QFileDialog", "Create a New Folder", "qt.fd_create_folder_tip"},
    {"QFileDialog", "List View", "qt.fd_list"},
    {"QFileDialog", "Change to list view mode", "qt.fd_list_tip"},
    {"QFileDialog", "Detail View", "qt.fd_detail"},
    {"QFileDialog", "Change to detail view mode", "qt.fd_detail_tip"},
    {"QFileDialog", "Sidebar", "qt.fd_sidebar"},
    {"QFileDialog", "List of places and bookmarks", "qt.fd_sidebar_tip"},
    {"QFileDialog", "Files", "qt.fd_files"},
    {"QFileDialog", "Files of type:", "qt.fd_types"},
    {"QFileDialog", "File &name:", "qt.fd_name"},
    {"QFileDialog", "Directory:", "qt.fd_directory"},
    {"QFileDialog", "&Open", "qt.fd_open"},
    {"QFileDialog", "&Save", "qt.fd_save"},
    {"QFileDialog", "&Choose", "qt.fd_choose"},
    {"QFileDialog", "All Files (*)", "qt.fd_all_files"},
    {"QFileDialog", "Show ", "qt.fd_show"},
    {"QFileDialog", "&Rename", "qt.fd_rename"},
    {"QFileDialog", "&Delete", "qt.fd_delete"},
    {"QFileDialog", "Show &hidden files", "qt.fd_hidden"},
    {"QFileDialog", "&New Folder", "qt.fd_new_folder"},
    {"QFileDialog", "Recent Places", "qt.fd_recent"},
    {"QFileDialog", "%1 already exists.\nDo you want to replace it?", "qt.fd_replace"},
    {"QFileDialog", "Are you sure you want to delete '%1'?", "qt.fd_delete_ask"},
    {"QFileSystemModel", "Computer", "qt.fs_computer"},
    {"QFileSystemModel", "Name", "qt.fs_name"},
    {"QFileSystemModel", "Size", "qt.fs_size"},
    {"QFileSystemModel", "Type", "qt.fs_type"},
    {"QFileSystemModel", "Date Modified", "qt.fs_modified"},
    {"QAbstractFileIconProvider", "Drive", "qt.fs_drive"},
    {"QAbstractFileIconProvider", "Folder", "qt.fs_folder"},
    // A text field's context menu.
    {"QLineEdit", "&Undo", "qt.le_undo"},
    {"QLineEdit", "&Redo", "qt.le_redo"},
    {"QLineEdit", "Cu&t", "qt.le_cut"},
    {"QLineEdit", "&Copy", "qt.le_copy"},
    {"QLineEdit", "&Paste", "qt.le_paste"},
    {"QLineEdit", "Delete", "qt.le_delete"},
    {"QLineEdit", "&Select All", "qt.le_select_all"},
};

QString text_key(const char* context, const char* source) {
    // A null character separates the two parts, so no two pairs can run together into the same
    // key: "ab"+"c" and "a"+"bc" stay apart.
    return QString::fromUtf8(context) + QChar(0) + QString::fromUtf8(source);
}

}  // namespace

// A span over the static array, valid for the whole run.
std::span<const QtText> QT_TEXTS() { return TEXTS; }

TableTranslator::TableTranslator(const QString& lang, QObject* parent)
    : QTranslator(parent), _lang(lang.toStdString()), _english(lang == QLatin1String("en")) {}

// The disambiguation and the plural count are not used, so a Qt text gets the same row whatever
// its count.
QString TableTranslator::translate(const char* context, const char* source, const char*, int) const {
    // An empty QString tells Qt to keep its own text; English needs no change, and null pointers
    // cannot be looked up.
    if (_english || !context || !source) return {};
    // Built once, thread-safely; Qt may ask from any thread.
    static const QHash<QString, std::string_view> keys = [] {
        QHash<QString, std::string_view> m;
        // The stored keys are views of string literals in TEXTS, which live for the whole program.
        for (const QtText& q : TEXTS) m.insert(text_key(q.context, q.source), q.key);
        return m;
    }();
    const auto it = keys.constFind(text_key(context, source));
    if (it == keys.constEnd()) return {};
    // Uses the language given at construction rather than LANG, and t_in skips phim, so key glyphs
    // stay as stored.
    return t_in(_lang, *it);
}

}  // namespace morvane::i18n
