/*
 * Builds the preferences dialog: a sidebar of checkable section buttons beside a stacked widget
 * holding one page per section, each page a column of cards. The constructor walks SECTIONS() in
 * order, adding group labels and spacing, creating each button and its page through _build_page,
 * and keying both by section key so show_page can switch the stack and keep one button checked.
 * Each control writes its setting with settings::set as soon as it changes; the folder cards then
 * reread theirs through _refresh_folders. Picking a language stores it and, when the interface
 * language would change, asks through Services whether to relaunch, starting the new copy before
 * quitting this one.
 */
#include "ui/app/prefs_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "common/textfmt.h"
#include "identity/identity.h"
#include "look/icons.h"
#include "look/theme.h"
#include "media/cache.h"
#include "render/frame_budget.h"
#include "settings/i18n.h"
#include "settings/settings.h"
#include "ui/widgets/shared_widgets.h"
#include "update/updater.h"

namespace morvane::ui {

using i18n::t;

namespace {

// Used by _relaunch: quit is called this many ms after start_detached reported success.
constexpr int RELAUNCH_QUIT_MS = 300;  // from the new copy's start to this copy's quit

// A nullptr name leaves the object name unset.
QLabel* text_label(const QString& text, const char* name = nullptr) {
    auto* l = new QLabel(text);
    if (name) l->setObjectName(QString::fromLatin1(name));
    return l;
}

// The object name "Ghost" sets these secondary buttons apart from the "Primary" ones such as Done
// and Check now.
QPushButton* ghost(const QString& text) {
    auto* b = new QPushButton(text);
    b->setObjectName(QStringLiteral("Ghost"));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// For example style_text(17, 600, 0.3) gives "color: <TEXT>; font-size: 17px; font-weight: 600;
// letter-spacing: 0.3px;"; spacing may be negative, as for the About page's name.
QString style_text(int px, int weight, double spacing = 0.0) {
    return QStringLiteral("color: %1; font-size: %2px; font-weight: %3; letter-spacing: %4px;")
        .arg(QString::fromLatin1(look::TEXT))
        .arg(px)
        .arg(weight)
        .arg(spacing);
}

}  // namespace

// A whole-number setting the dialog offers, in its unit.
struct NumberSetting {
    // Settings key, read and written by _number_card and also the key of number_box().
    const char* key;
    // Also shown when the stored value is not a finite number.
    double fallback;  // the setting's default
    // The spin box's range and step; a stored value outside the range is clamped for display only.
    int min, max, step;
    const char* unit;   // shown after the number
    // Message keys passed to t() for the card's heading and description.
    const char* title;  // message keys
    const char* note;
};

namespace {

// The memory one export's frames may hold, and the cache folder's budget.
const NumberSetting FRAME_MEMORY{
    render::FRAME_MEMORY_KEY, double(render::FRAME_MEMORY_DEFAULT_MB), 256, 16384, 256, "MiB", "prefs.frame_memory",
    "prefs.frame_memory_d"};
// Shown on the language page (see _prefs_language): 256 to 65536 MB in steps of 256.
const NumberSetting CACHE_BUDGET{
    "cache_budget_mb",     double(media::cache::DEFAULT_BUDGET_MB), 256, 65536, 256, "MB", "prefs.cache_budget",
    "prefs.cache_budget_d"};

}  // namespace

// The language code is built from data() and size() together because a string_view need not end in
// a null character.
QString preset_item_text(const render::Preset& preset, std::string_view lang) {
    const QString text = i18n::t_in(lang, preset.title_key) + QStringLiteral(", ") + QString::number(preset.height) +
                         QStringLiteral("p · ") +
                         shown(preset.fps, decimal_mark(QString::fromUtf8(lang.data(), qsizetype(lang.size())))) +
                         QStringLiteral(" fps");
    return text;
}

// An unset setting reads as "sd", which render::default_preset_key then resolves like any stored
// name.
QString default_preset_key() {
    return render::default_preset_key(settings::get_text("default_preset", QStringLiteral("sd")));
}

// With a bundle and args {"a", "b"} this gives "open" with {"-n", bundle, "--args", "a", "b"};
// with no args the "--args" marker is left out. Without a bundle, exe and args come back
// unchanged.
std::pair<QString, QStringList> relaunch_command(const std::optional<QString>& bundle, const QString& exe,
                                                 const QStringList& args) {
    if (bundle) {
        QStringList open{QStringLiteral("-n"), *bundle};
        if (!args.isEmpty()) open << QStringLiteral("--args") << args;
        return {QStringLiteral("open"), open};
    }
    return {exe, args};
}

// Built once on first call; a non-null group opens a new heading above that entry, and the first
// entry is the page show_page falls back to.
const std::vector<PrefsDialog::Section>& PrefsDialog::SECTIONS() {
    // The download and reference-library sections belong to the other build.
    static const std::vector<Section> sections{
        {"prefs.g_export", QStringLiteral("preset"), "prefs.defaults", "sliders"},
        {nullptr, QStringLiteral("out"), "prefs.folder", "folder"},
        {"prefs.g_general", QStringLiteral("language"), "prefs.language", "globe"},
        {nullptr, QStringLiteral("update"), "prefs.update", "file_update"},
        {nullptr, QStringLiteral("about"), "menu.about", "info"},
    };
    return sections;
}

PrefsDialog::PrefsDialog(Services services, QWidget* parent) : QDialog(parent), _services(std::move(services)) {
    setObjectName(QStringLiteral("Prefs"));
    setWindowTitle(i18n::t("prefs.title"));
    setMinimumSize(760, 470);
    resize(920, 560);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* head = new QHBoxLayout;
    // The left margin SIDE_TEXT_X lines the title up with the sidebar's text.
    head->setContentsMargins(SIDE_TEXT_X, look::PAD, look::PAD, look::GAP);
    auto* title = text_label(t("prefs.title"));
    title->setStyleSheet(style_text(17, 600, 0.3));
    head->addWidget(title);
    head->addStretch(1);
    outer->addLayout(head);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto* side = new QFrame;
    side->setObjectName(QStringLiteral("PrefSide"));
    side->setFixedWidth(SIDE_W);
    auto* side_col = new QVBoxLayout(side);
    side_col->setContentsMargins(0, SIDE_EDGE, 0, SIDE_EDGE);
    side_col->setSpacing(0);
    // Made before the loop, since each page is added to the stack as its button is made.
    _stack = new QStackedWidget;
    body->addWidget(side);
    body->addWidget(_stack, 1);
    outer->addLayout(body, 1);

    // anything keeps SIDE_GROUP_TOP off the first group label; after_section adds SIDE_ITEM_GAP
    // only between two buttons, and a group label resets it because SIDE_GROUP_GAP already spaces
    // the button below. Here: export label, preset, gap, out, group space, general label,
    // language, gap, update, gap, about.
    bool after_section = false;
    bool anything = false;
    for (const Section& s : SECTIONS()) {
        if (s.group) {
            if (anything) side_col->addSpacing(SIDE_GROUP_TOP);
            auto* g = text_label(t(s.group).toUpper(), "PrefGroup");
            g->setFixedHeight(SIDE_GROUP_H);
            g->setContentsMargins(SIDE_TEXT_X, 0, 0, 0);
            side_col->addWidget(g);
            side_col->addSpacing(SIDE_GROUP_GAP);
            after_section = false;
        }
        if (after_section) side_col->addSpacing(SIDE_ITEM_GAP);
        auto* b = new QPushButton(t(s.label));
        b->setObjectName(QStringLiteral("SideItem"));
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        // Dim pixmap for the Off state and white for On, so the icon follows the checked state
        // that show_page sets.
        QIcon ic;
        const QString kind = QString::fromLatin1(s.icon);
        ic.addPixmap(look::pixmap(kind, look::Tint(look::TEXT_DIM), 16, false, SIDE_ICON_DY), QIcon::Normal,
                     QIcon::Off);
        ic.addPixmap(look::pixmap(kind, look::Tint("#ffffff"), 16, false, SIDE_ICON_DY), QIcon::Normal, QIcon::On);
        b->setIcon(ic);
        b->setIconSize(QSize(16, 16));
        side_col->addWidget(b);
        _buttons.insert(s.key, b);
        QWidget* page = _build_page(s.key);
        _page_widgets.insert(s.key, page);
        _stack->addWidget(page);
        // Captures a copy of the key; the click only switches pages, and show_page settles every
        // button's checked state.
        connect(b, &QPushButton::clicked, this, [this, key = s.key] { show_page(key); });
        after_section = true;
        anything = true;
    }
    // Pushes the section buttons to the top of the sidebar.
    side_col->addStretch(1);

    auto* foot = new QHBoxLayout;
    foot->setContentsMargins(24, 8, 24, 28);
    foot->addStretch(1);
    auto* done = new QPushButton(t("prefs.done"));
    done->setObjectName(QStringLiteral("Primary"));
    done->setCursor(Qt::PointingHandCursor);
    // Done only accepts: every setting has already been stored by its control.
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    foot->addWidget(done);
    outer->addLayout(foot);

    show_page(SECTIONS().front().key);
}

PrefsDialog::~PrefsDialog() = default;

// The buttons are checkable on their own, outside any button group, so a click toggles only the
// clicked one; the loop unchecks the others and re-checks the clicked one when it was already
// shown and the click had unchecked it.
void PrefsDialog::show_page(const QString& key) {
    const QString shown = _page_widgets.contains(key) ? key : SECTIONS().front().key;
    _page = shown;
    _stack->setCurrentWidget(_page_widgets.value(shown));
    for (auto it = _buttons.begin(); it != _buttons.end(); ++it) it.value()->setChecked(it.key() == shown);
}

// Matches the exact visible, translated text among all descendant buttons of the page and returns
// the first in findChildren order; nullptr for an unknown page or no match.
QPushButton* PrefsDialog::button(const QString& page, const QString& text) const {
    QWidget* w = _page_widgets.value(page);
    if (!w) return nullptr;
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// Any key not matched above builds the About page.
QWidget* PrefsDialog::_build_page(const QString& key) {
    if (key == QLatin1String("preset")) return _prefs_defaults();
    if (key == QLatin1String("out")) return _prefs_output();
    if (key == QLatin1String("language")) return _prefs_language();
    if (key == QLatin1String("update")) return _prefs_update();
    return _prefs_about();
}

// ---- Cards and pages -----------------------------------------------------------------

std::pair<QFrame*, QVBoxLayout*> PrefsDialog::_pref_card(const QString& title, const QString& desc) {
    // Returns the card and its column so callers add controls below the title and description; an
    // empty desc adds no description label.
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("PrefCard"));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(20, 16, 20, 20);
    col->setSpacing(look::GAP);
    col->addWidget(text_label(title, "PrefCardTitle"));
    if (!desc.isEmpty()) {
        auto* d = text_label(desc, "PrefCardDesc");
        d->setWordWrap(true);
        col->addWidget(d);
    }
    return {card, col};
}

std::pair<QWidget*, QVBoxLayout*> PrefsDialog::_prefs_page() {
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    // The horizontal margins take the last entry of look::SPACE; the vertical ones take look::PAD.
    col->setContentsMargins(look::SPACE.back(), look::PAD, look::SPACE.back(), look::PAD);
    col->setSpacing(look::GAP);
    return {page, col};
}

QWidget* PrefsDialog::_prefs_defaults() {
    auto [page, col] = _prefs_page();
    auto [card, cc] = _pref_card(t("prefs.defaults"), t("card.preset_d"));
    _preset_box = new HopChon(false);
    _preset_box->setCursor(Qt::PointingHandCursor);
    const std::string lang = i18n::LANG().toStdString();
    for (const render::Preset& p : render::PRESETS()) _preset_box->addItem(preset_item_text(p, lang), p.key);
    // A stored key with no item gives -1, so the first preset is shown.
    const int at = _preset_box->findData(default_preset_key());
    _preset_box->setCurrentIndex(at < 0 ? 0 : at);
    // Connected after setCurrentIndex, so filling and selecting the box neither stores the preset
    // nor shows a notice.
    connect(_preset_box, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) { _set_default_preset(_preset_box->itemData(i).toString()); });
    cc->addWidget(_preset_box);
    col->addWidget(card);
    _number_card(col, FRAME_MEMORY);
    col->addStretch(1);
    return page;
}

QSpinBox* PrefsDialog::_number_card(QVBoxLayout* page, const NumberSetting& n) {
    auto [card, col] = _pref_card(t(n.title), t(n.note));
    auto* box = new QSpinBox;
    box->setRange(n.min, n.max);
    box->setSingleStep(n.step);
    box->setSuffix(QStringLiteral(" ") + QString::fromLatin1(n.unit));
    box->setFixedHeight(look::CTRL_H);
    // Stored only once an edit is finished, not at every typed digit.
    box->setKeyboardTracking(false);
    // A stored value out of range shows the nearest end; one that is no number shows the default.
    const double stored = settings::get_number(n.key, n.fallback);
    // With FRAME_MEMORY, a stored 100 shows 256 and a NaN shows the default. setValue runs before
    // the connect below, so the clamped value is not written back unless the user edits it.
    box->setValue(int(std::clamp(std::isfinite(stored) ? stored : n.fallback, double(n.min), double(n.max))));
    connect(box, qOverload<int>(&QSpinBox::valueChanged), this, [key = n.key](int v) { settings::set(key, v); });
    auto* row = new QHBoxLayout;
    row->setSpacing(look::TIGHT);
    row->addWidget(box, 1);
    row->addStretch(1);
    col->addLayout(row);
    page->addWidget(card);
    // Keyed by the setting key, which is what number_box() looks up.
    _number_boxes.insert(QString::fromLatin1(n.key), box);
    return box;
}

void PrefsDialog::_set_default_preset(const QString& key) {
    settings::set("default_preset", key.toStdString());
    // Nothing else would show the new start level while no clip is open.
    if (!_services.clip_open) emit startPresetChanged(key);
    // The key comes from a preset box item's data, so it is a preset key.
    const render::Preset& p = render::preset_by_key(key);
    emit notice(t("dyn.preset_saved", {{"name", t(p.title_key)}}));
}

QLabel* PrefsDialog::_folder_card(QVBoxLayout* page, const char* title, const char* desc, const char* setting,
                                  const char* pick_title, const char* reset_label, QString (*folder)()) {
    // folder is a function pointer called at each click, so the folder dialog starts from, and
    // reveal opens, the folder as it is at that moment.
    auto [card, col] = _pref_card(t(title), t(desc));
    auto* label = text_label(QString(), "PrefCardFoot");
    label->setWordWrap(true);
    col->addWidget(label);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    QPushButton* pick = ghost(t("refs.pick"));
    QPushButton* reset = ghost(t(reset_label));
    QPushButton* reveal = ghost(t("refs.reveal"));
    row->addWidget(pick);
    row->addWidget(reset);
    row->addWidget(reveal);
    row->addStretch(1);
    col->addLayout(row);
    page->addWidget(card);
    // Cancelling the folder dialog changes nothing.
    connect(pick, &QPushButton::clicked, this, [this, setting, pick_title, folder] {
        // The folder dialog starts at the current folder; the choice is stored as text, then both
        // labels are reread.
        const QString chosen = _services.pick_folder(this, t(pick_title), folder());
        if (chosen.isEmpty()) return;
        settings::set(setting, chosen.toStdString());
        _refresh_folders();
    });
    connect(reset, &QPushButton::clicked, this, [this, setting] {
        // Stores an empty string, the value each folder function treats as its fallback, then
        // rereads both labels.
        settings::set(setting, "");
        _refresh_folders();
    });
    connect(reveal, &QPushButton::clicked, this, [this, folder] { _services.open_folder(folder()); });
    return label;
}

QWidget* PrefsDialog::_prefs_output() {
    auto [page, col] = _prefs_page();
    // An empty "out_dir" falls back to the Desktop; an empty "gif_dir" shares
    // the save folder, and gif_dir() makes a stored folder that went missing.
    _out_label = _folder_card(col, "card.grab_dir", "card.grab_dir_d", "out_dir", "dlg.pick_out", "prefs.to_desktop",
                              &settings::out_dir);
    _gif_label = _folder_card(col, "card.gif_dir", "card.gif_dir_d", "gif_dir", "dlg.pick_gif", "prefs.share",
                              &settings::gif_dir);
    // The "ask every time" box belongs to the other build: Export GIF always asks here.
    col->addStretch(1);
    // Runs only after both labels exist, since it writes to both.
    _refresh_folders();
    return page;
}

void PrefsDialog::_refresh_folders() {
    _out_label->setText(QDir::toNativeSeparators(settings::out_dir()));
    const QString gif = settings::get_text("gif_dir");
    _gif_label->setText(gif.isEmpty() ? t("dyn.shared_dir", {{"path", QDir::toNativeSeparators(settings::out_dir())}})
                                      : QDir::toNativeSeparators(gif));
}

QWidget* PrefsDialog::_prefs_language() {
    auto [page, col] = _prefs_page();
    auto [card, cc] = _pref_card(t("prefs.language"), t("prefs.lang_note"));
    auto* row = new QHBoxLayout;
    row->setSpacing(look::TIGHT);
    _lang_box = new HopChon(false);
    _lang_box->setFixedHeight(look::CTRL_H);
    _lang_box->setCursor(Qt::PointingHandCursor);
    // The auto item shows the system language's name beside its label.
    const QString system = i18n::_system_lang();
    _lang_box->addItem(t("prefs.lang_auto") + QStringLiteral("  ·  ") + i18n::LANGS_BY_CODE().at(system),
                       QStringLiteral("auto"));
    for (const i18n::Lang& l : i18n::LANGS()) _lang_box->addItem(l.name, QString::fromLatin1(l.code));
    QString stored = settings::get_text("language", QStringLiteral("auto"));
    // An empty stored value is treated like "auto"; a code with no item gives -1 and so selects
    // the auto item.
    if (stored.isEmpty()) stored = QStringLiteral("auto");
    const int at = _lang_box->findData(stored);
    _lang_box->setCurrentIndex(at < 0 ? 0 : at);
    // Connected after the initial selection, so opening the page never stores a language or asks
    // to relaunch.
    connect(_lang_box, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int i) { _pick_language(_lang_box->itemData(i).toString()); });
    row->addWidget(_lang_box, 1);
    row->addStretch(1);
    cc->addLayout(row);
    col->addWidget(card);
    // The cache is shared by every clip, whichever export settings it gets;
    // the folders page has no room left for a third card.
    _number_card(col, CACHE_BUDGET);
    col->addStretch(1);
    return page;
}

void PrefsDialog::_pick_language(const QString& choice) {
    // Read before storing, to tell whether the interface would change.
    const QString in_use = i18n::LANG();
    settings::set("language", choice.toStdString());
    // A choice not in the table (such as "auto") means the system language. For example with "en"
    // in use, picking "auto" on an English system stores "auto" and asks nothing.
    const QString lang = i18n::LANGS_BY_CODE().count(choice) ? choice : i18n::_system_lang();
    // The interface would not change.
    if (lang == in_use) return;
    std::unique_ptr<QMessageBox> box = _relaunch_box(lang);
    if (!_services.ask_relaunch(*box)) return;
    // The failure message is in the newly chosen language, like the question before it.
    if (!_relaunch()) alert(this, i18n::t_in(lang.toStdString(), "lang.cant_restart"));
}

std::unique_ptr<QMessageBox> PrefsDialog::_relaunch_box(const QString& lang) {
    // Every text below comes from t_in(code), so the whole box is in the chosen language rather
    // than the one in use.
    const std::string code = lang.toStdString();
    // Parented to the dialog and owned by the returned pointer, which _pick_language holds while
    // the question runs.
    auto box = std::make_unique<QMessageBox>(this);
    box->setIconPixmap(look::app_logo(64));
    box->setWindowTitle(i18n::t_in(code, "lang.restart_t"));
    // The question is the box's own text, as in every message box: the
    // title bar names it once.
    // With a clip open the question says what comes back and what does not.
    const char* body = _services.reopen_args.isEmpty() ? "lang.restart_b" : "lang.restart_b_clip";
    box->setTextFormat(Qt::RichText);
    box->setText(_spaced(i18n::t_in(code, body, {{"name", i18n::LANGS_BY_CODE().at(lang)}})));
    QPushButton* now = box->addButton(i18n::t_in(code, "lang.restart_now"), QMessageBox::AcceptRole);
    box->addButton(i18n::t_in(code, "lang.restart_later"), QMessageBox::RejectRole);
    // Enter picks "Reopen now".
    box->setDefaultButton(now);
    return box;
}

bool PrefsDialog::_relaunch() {
    // app_bundle() chooses between "open -n" on the bundle and the executable itself; reopen_args,
    // when present, bring the open clip back.
    const auto [program, args] =
        relaunch_command(update::app_bundle(), QCoreApplication::applicationFilePath(), _services.reopen_args);
    // The user is never left without a window: this copy quits only once the new one runs.
    if (!_services.start_detached(program, args)) return false;
    // qApp is the timer's context, so it still fires after this dialog is closed and destroyed;
    // quit is copied into the lambda for the same reason, and an empty quit does nothing.
    QTimer::singleShot(RELAUNCH_QUIT_MS, qApp, [quit = _services.quit] {
        if (quit) quit();
    });
    return true;
}

QWidget* PrefsDialog::_prefs_update() {
    auto [page, col] = _prefs_page();
    auto [card, cc] = _pref_card(t("prefs.update"), t("dyn.version_now", {{"ver", identity::current().version}}));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* check = new QPushButton(t("prefs.check_now"));
    check->setObjectName(QStringLiteral("Primary"));
    check->setCursor(Qt::PointingHandCursor);
    connect(check, &QPushButton::clicked, this, &PrefsDialog::checkAsked);
    row->addWidget(check);
    row->addStretch(1);
    cc->addLayout(row);
    // Empty when this copy can update itself; otherwise it holds update::manual_hint().
    _update_label = text_label(_services.updates_enabled() ? QString() : update::manual_hint(), "PrefCardFoot");
    _update_label->setWordWrap(true);
    cc->addWidget(_update_label);
    // Optional: the label is handed to the window only when it asked for it.
    if (_services.update_label_made) _services.update_label_made(_update_label);
    _auto_check = new QCheckBox(t("prefs.auto_check"));
    _auto_check->setCursor(Qt::PointingHandCursor);
    // Defaults to checking automatically; set before connecting, so nothing is stored when the
    // page opens.
    _auto_check->setChecked(settings::get_bool("auto_update_check", true));
    connect(_auto_check, &QCheckBox::toggled, this, [](bool on) { settings::set("auto_update_check", on); });
    cc->addWidget(_auto_check);
    col->addWidget(card);
    col->addStretch(1);
    return page;
}

QWidget* PrefsDialog::_prefs_about() {
    auto [page, col] = _prefs_page();
    auto* head = new QHBoxLayout;
    head->setSpacing(16);
    auto* logo = new QLabel;
    logo->setFixedSize(56, 56);
    logo->setPixmap(look::app_logo(56));
    head->addWidget(logo);
    auto* name = text_label(identity::current().app_name);
    name->setStyleSheet(style_text(26, 700, -0.5));
    head->addWidget(name);
    head->addStretch(1);
    col->addLayout(head);
    auto* version = text_label(t("dyn.version_line", {{"ver", identity::current().version}}));
    version->setStyleSheet(style_text(13, 400));
    col->addWidget(version);
    for (const char* key : {"about.free", "about.warranty", "about.licence", "about.libs"}) {
        const QString text = t(key);
        // A paragraph the table leaves empty comes back as its key: show nothing then.
        if (text.isEmpty() || text == QString::fromLatin1(key)) continue;
        auto* para = text_label(text);
        // The message key becomes the object name, so each paragraph can be found by its key.
        para->setObjectName(QString::fromLatin1(key));
        para->setWordWrap(true);
        para->setStyleSheet(style_text(13, 400));
        col->addWidget(para);
    }
    col->addStretch(1);
    return page;
}

}  // namespace morvane::ui
