#pragma once
// The preferences: one modal dialog with a sidebar of sections and the
// chosen section's page (default preset, folders, language, updates, About).
// Every change is stored the moment it is made; Done only closes the dialog.
// The pages are built afresh with each dialog, so they show the settings as
// they are when it opens.
#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "render/encoder.h"

class QCheckBox;
class QFrame;
class QLabel;
class QMessageBox;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QVBoxLayout;

namespace morvane::ui {

class HopChon;
// A whole-number setting the dialog offers (prefs_dialog.cpp).
struct NumberSetting;

// The sidebar's measures (px).
inline constexpr int SIDE_TEXT_X = 20;       // inset of the title, the group labels and the item text
inline constexpr int SIDE_EDGE = 10;         // sidebar margin at the top and the bottom
inline constexpr int SIDE_GROUP_TOP = 22;    // above a group label that follows other entries
inline constexpr int SIDE_GROUP_H = 16;      // a group label's height
inline constexpr int SIDE_GROUP_GAP = 13;    // below a group label
inline constexpr int SIDE_ITEM_GAP = 6;      // between two section buttons
inline constexpr double SIDE_ICON_DY = 0.3;  // the section icons sit on the text's centre line
inline constexpr int SIDE_W = 210;

// A preset as the preset list shows it in `lang`: "Medium, 720p · 12,5 fps".
QString preset_item_text(const render::Preset& preset, std::string_view lang);
// The preset to start with: "default_preset" when it names a preset, else the
// last preset (the export column starts on the same one).
QString default_preset_key();
// The program and arguments that start this program again: "open -n" on a
// packaged macOS bundle (`args` after "--args"), else the executable itself
// with `args`: none (an empty window), or the open clip's (reopen_arguments,
// startup.h).
std::pair<QString, QStringList> relaunch_command(const std::optional<QString>& bundle, const QString& exe,
                                                 const QStringList& args = {});

class PrefsDialog : public QDialog {
    Q_OBJECT
public:
    // Sections of this build, in sidebar order.
    struct Section {
        const char* group;  // message key of the group label it opens, or nullptr
        QString key;
        const char* label;  // message key
        const char* icon;   // icon kind
    };
    static const std::vector<Section>& SECTIONS();

    // What the dialog asks of the world, given by the window that builds it.
    struct Services {
        // A folder dialog: the folder chosen, empty when cancelled.
        std::function<QString(QWidget* parent, const QString& title, const QString& start)> pick_folder;
        std::function<void(const QString& folder)> open_folder;
        // The relaunch question's modal run: true for "Reopen now".
        std::function<bool(QMessageBox&)> ask_relaunch;
        // Starts a detached process; false when it could not start.
        std::function<bool(const QString& program, const QStringList& args)> start_detached;
        // This copy can replace itself (else the updates page says how to update by hand).
        std::function<bool()> updates_enabled;
        // The updates page's state label, made with the page.
        std::function<void(QLabel* label)> update_label_made;
        // Ends this copy (after a relaunch has started the new one).
        std::function<void()> quit;
        // A clip is open in the window.
        bool clip_open = false;
        // The arguments that reopen the open clip at its range in a new copy;
        // empty without a clip.
        QStringList reopen_args;
    };

    explicit PrefsDialog(Services services, QWidget* parent = nullptr);
    ~PrefsDialog() override;

    // Shows the page of `key`; a key that names no section shows the first page.
    void show_page(const QString& key);
    QString page() const { return _page; }
    QPushButton* section_button(const QString& key) const { return _buttons.value(key); }
    QWidget* page_widget(const QString& key) const { return _page_widgets.value(key); }

    // The controls tests drive.
    HopChon* preset_box() const { return _preset_box; }
    HopChon* lang_box() const { return _lang_box; }
    QLabel* out_label() const { return _out_label; }
    QLabel* gif_label() const { return _gif_label; }
    QLabel* update_label() const { return _update_label; }
    QCheckBox* auto_check() const { return _auto_check; }
    // The number box of a setting ("frame_memory_mb", "cache_budget_mb").
    QSpinBox* number_box(const QString& setting) const { return _number_boxes.value(setting); }
    QPushButton* button(const QString& page, const QString& text) const;

    void _set_default_preset(const QString& key);
    void _pick_language(const QString& choice);
    // Starts a new copy of the program and, once it runs, quits this one;
    // false (and nothing else) when the new copy could not start.
    bool _relaunch();
    // The relaunch question, entirely in `lang`.
    std::unique_ptr<QMessageBox> _relaunch_box(const QString& lang);

signals:
    // "Check now" on the updates page.
    void checkAsked();
    // The default preset changed while no clip is open: the settings column
    // shows it, since nothing else would.
    void startPresetChanged(const QString& key);
    // A short message for the user.
    void notice(const QString& text);

private:
    std::pair<QFrame*, QVBoxLayout*> _pref_card(const QString& title, const QString& desc = {});
    std::pair<QWidget*, QVBoxLayout*> _prefs_page();
    QWidget* _prefs_defaults();
    QWidget* _prefs_output();
    // A folder card on `page`: its label (answered), then Choose folder…,
    // `reset_label` (stores an empty `setting`) and Show in Finder, which
    // choose from, reset and open `folder()`.
    QLabel* _folder_card(QVBoxLayout* page, const char* title, const char* desc, const char* setting,
                         const char* pick_title, const char* reset_label, QString (*folder)());
    // A card on `page` of one whole-number setting: its title and note, and a
    // number box in the setting's range that stores every change.
    QSpinBox* _number_card(QVBoxLayout* page, const NumberSetting& n);
    QWidget* _prefs_language();
    QWidget* _prefs_update();
    QWidget* _prefs_about();
    QWidget* _build_page(const QString& key);
    void _refresh_folders();

    Services _services;
    QStackedWidget* _stack = nullptr;
    QMap<QString, QPushButton*> _buttons;
    QMap<QString, QWidget*> _page_widgets;
    QString _page;
    HopChon* _preset_box = nullptr;
    HopChon* _lang_box = nullptr;
    QLabel* _out_label = nullptr;
    QLabel* _gif_label = nullptr;
    QLabel* _update_label = nullptr;
    QCheckBox* _auto_check = nullptr;
    QMap<QString, QSpinBox*> _number_boxes;
};

}  // namespace morvane::ui
