/*
 * Builds the application style sheet and the two small images it points at. SHEET is a style-sheet
 * template whose {NAME} markers build_qss replaces with the named colour and size constants. QSS()
 * does that once, with the path from TICK(), which renders the tick image into the temporary
 * folder on its own first use. _combo_arrow_qss renders a drop-down arrow into the cache folder
 * and answers one extra rule for it. Each image writer turns any failure or exception into empty
 * text, so the sheet is still built, only without that image.
 */
#include "look/theme.h"

#include "look/icons.h"
#include "settings/settings.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

#include <exception>
#include <utility>
#include <vector>

namespace morvane::look {

QString _tick_png() {
    try {
        QDir dir(QDir::tempPath());
        // mkpath creates the subfolder under the temporary folder and also succeeds when it is
        // already there; a failure answers empty text before anything is drawn.
        if (!dir.mkpath(QStringLiteral("morvane-ui"))) return {};
        const QString path = dir.filePath(QStringLiteral("morvane-ui/tick.png"));
        // Filled transparent, so only the drawn stroke shows over the accent fill of a checked
        // tick box.
        QImage img(42, 42, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        {
            // The painter lives in its own block so it ends, and the drawing is finished, before
            // the image is saved.
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            // A 5-pixel white pen with round caps and joins gives the tick rounded ends and a
            // rounded bend.
            QPen pen(QColor(QStringLiteral("#ffffff")), 5.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(pen);
            // Two strokes: down-right from (10,22) to (18,30), then up-right to (32,12), all
            // inside the 42-pixel square with room for the pen width.
            const QPointF pts[] = {{10, 22}, {18, 30}, {32, 12}};
            p.drawPolyline(pts, 3);
        }
        // The file name is fixed, so a tick.png already in that folder is overwritten; a failed
        // write answers empty text.
        if (!img.save(path, "PNG")) return {};
        // Backslashes are also replaced by hand, so the path later written into url(...) in the
        // sheet uses forward slashes on every platform.
        return QDir::fromNativeSeparators(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    } catch (...) {
        return {};
    }
}

const QString& TICK() {
    // Function-local static: _tick_png runs on the first call only, and the same text, empty or
    // not, is answered afterwards, so a failed write is not tried again.
    static const QString tick = _tick_png();
    return tick;
}

namespace {

// The sheet, group by group, in the order that decides equal-weight conflicts.
// Heights: min-height counts the content only, so a Ghost button (24 + 2 x 4
// padding + 2 x 1 border) is 34 px tall, exactly like the line edit beside it.
// {NAME} stands for the named colour or size; {TICK_IMAGE} for the tick rule.
constexpr const char* SHEET = R"QSS(
/* 1. Base */
QWidget { background: {BG}; color: {TEXT}; font-size: 13px; }
QLabel, QCheckBox, QCheckBox:hover, QCheckBox:checked, QCheckBox:disabled, QSlider,
QWidget#SliderRow, QWidget#BarGroup, QWidget#Bare { background: transparent; }
QSlider::add-page:horizontal { background: transparent; }
QSlider::groove:vertical, QSlider::sub-page:vertical, QSlider::add-page:vertical,
QSlider::handle:vertical { background: transparent; }

/* 2. Tick boxes */
QCheckBox { spacing: 7px; }
QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid {STROKE}; border-radius: 4px; background: rgba(255, 255, 255, 0.06); }
QCheckBox::indicator:hover { border: 1px solid {TEXT_FAINT}; }
QCheckBox::indicator:checked { background: {ACCENT}; border: 1px solid {ACCENT};{TICK_IMAGE} }
QCheckBox::indicator:disabled { background: {PANEL}; border: 1px solid {STROKE_SOFT}; }

/* 3. Frames of the window */
#TopBar { background: {TOOLBAR}; border-bottom: 1px solid {STROKE_SOFT}; }
#BarLogo { margin: 0px 8px 0px 4px; }
#Sidebar, #BoardPanel { background: {PANEL}; border-left: 1px solid {STROKE_SOFT}; }
#FetchPanel { background: {PANEL}; border-right: 1px solid {STROKE_SOFT}; }
#SideScroll, #SideContent, #SideFoot { background: transparent; border: none; }
#BottomBar { background: {BG}; }
#ClipHead { background: {BG}; border-bottom: 1px solid {STROKE_SOFT}; }
#ClipStrip { background: {PANEL}; border-bottom: 1px solid rgba(255, 255, 255, 0.06); }
QSplitter#Body::handle { background: {STROKE_SOFT}; }
#SegTrack { background: transparent; }

/* 4. Text roles */
#ClipName { font-size: 13px; font-weight: 590; }
#ClipMeta { color: {TEXT_DIM}; font-size: 11px; }
#ClipNameOver, #ClipMetaOver { color: rgba(235, 235, 245, 0.62); font-size: 11px; font-weight: 400; padding: 0px; }
#Crumb, #Muted { color: {TEXT_DIM}; }
#SectionTitle { font-size: 12px; font-weight: 600; }
#Summary { color: {TEXT}; }
#Summary[tone="warn"] { color: {AMBER}; }
#Faint { color: {TEXT_FAINT}; font-size: 11px; }
#GroupTitle { font-size: 11px; font-weight: 600; letter-spacing: 0.4px; color: {TEXT_DIM}; }
#PaneRole { font-size: 11px; font-weight: 600; letter-spacing: 0.4px; color: {TEXT_FAINT}; padding: 8px 12px; background: {BG}; }

/* 5. Buttons */
QPushButton#Primary { background: {ACCENT}; color: #ffffff; border: none; border-radius: 6px; padding: 8px 16px; min-height: 26px; font-weight: 590; }
QPushButton#Primary:hover { background: {ACCENT_HOVER}; }
QPushButton#Primary:pressed { background: {ACCENT_DIM}; }
QPushButton#Primary:disabled { background: rgba(255, 255, 255, 0.07); color: {TEXT_FAINT}; }
QPushButton#Ghost, QPushButton#GhostUp, QPushButton#GhostSlim {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(255, 255, 255, 0.16), stop:0.1 rgba(255, 255, 255, 0.13), stop:1 rgba(255, 255, 255, 0.10));
  border: 1px solid rgba(0, 0, 0, 0.16); border-radius: 6px; padding: 4px 16px; min-height: 24px; }
QPushButton#GhostUp { margin-bottom: 4px; }
QPushButton#GhostSlim { font-size: 12px; color: {TEXT_DIM}; padding: 0px 12px; min-height: 0px; }
QPushButton#Ghost:hover, QPushButton#GhostUp:hover, QPushButton#GhostSlim:hover {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(255, 255, 255, 0.19), stop:1 rgba(255, 255, 255, 0.16)); }
QPushButton#Ghost:pressed, QPushButton#GhostUp:pressed, QPushButton#GhostSlim:pressed { background: rgba(0, 0, 0, 0.34); border: 1px solid rgba(0, 0, 0, 0.30); }
QPushButton#Ghost:pressed { background: rgba(255, 255, 255, 0.20); }
QPushButton#Ghost:disabled { color: {TEXT_FAINT}; background: rgba(255, 255, 255, 0.05); }
QPushButton#TinyGhost { background: rgba(255, 255, 255, 0.10); border: none; border-radius: 6px; padding: 4px 8px; font-size: 12px; }
QPushButton#TinyGhost:hover { background: rgba(255, 255, 255, 0.15); }
QPushButton#Seg { background: transparent; color: {TEXT_DIM}; border: none; border-radius: 6px; padding: 4px 12px; font-size: 12px; }
QPushButton#Seg:hover { color: {TEXT}; }
QPushButton#Seg:checked { background: rgba(255, 255, 255, 0.16); color: {TEXT}; font-weight: 590; }
QToolButton { background: transparent; border: none; border-radius: 6px; padding: 4px; }
QToolButton:hover { background: rgba(255, 255, 255, 0.09); }
QToolButton:checked { background: rgba({ACCENT_RGB}, 0.24); }
#BarTool, #Seg2 {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(255, 255, 255, 0.16), stop:0.14 rgba(255, 255, 255, 0.13), stop:1 rgba(255, 255, 255, 0.10));
  border: 1px solid rgba(0, 0, 0, 0.16); border-radius: 6px; padding: 4px; }
#BarTool { min-width: 26px; min-height: 15px; }
#BarTool:hover, #Seg2:hover {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(255, 255, 255, 0.22), stop:0.14 rgba(255, 255, 255, 0.19), stop:1 rgba(255, 255, 255, 0.16)); }
#BarTool:pressed, #BarTool:checked, #Seg2:pressed, #Seg2:checked { background: rgba(0, 0, 0, 0.34); border: 1px solid rgba(0, 0, 0, 0.30); }
#BarTool:checked:hover { background: rgba(0, 0, 0, 0.27); }
#BarTool::menu-indicator { image: none; width: 0px; }
#Seg2 { color: {TEXT_DIM}; font-size: 12px; padding: 4px 16px; }
#Seg2:checked { color: {ACCENT_TEXT}; font-weight: 590; }
#TrimTool { background: rgba(255, 255, 255, 0.09); border: none; border-radius: 6px; padding: 0px 11px; min-height: 28px; font-size: 12px; }
#TrimTool:hover { background: rgba(255, 255, 255, 0.14); }
#TrimTool:pressed { background: rgba(255, 255, 255, 0.19); }
#TrimTool:disabled { background: rgba(255, 255, 255, 0.04); color: {TEXT_FAINT}; }
#PlainTool { background: transparent; border: none; padding: 0px 9px; min-height: 28px; font-size: 12px; color: {TEXT_DIM}; }
#PlainTool:hover { background: rgba(255, 255, 255, 0.09); color: {TEXT}; }
#SpeedBtn { background: transparent; color: {TEXT_DIM}; border: none; border-radius: 6px; padding: 4px 8px; font-size: 11px; font-weight: 600; }
#SpeedBtn::menu-indicator { image: none; width: 0px; }
#SpeedBtn[on="true"] { color: {AMBER}; background: rgba(255, 214, 10, 0.16); }
#SpeedBtn[on="true"]:hover { background: rgba(255, 214, 10, 0.24); }
#ZoomStep { background: transparent; color: {TEXT_DIM}; border: none; font-size: 15px; font-weight: 500; padding: 0px; }
#ZoomStep:hover { color: {TEXT}; background: rgba(255, 255, 255, 0.09); }
#TileAct { background: transparent; border: none; border-radius: 6px; padding: 4px; }
#TileAct:hover { background: rgba(255, 255, 255, 0.14); }
#FavStar { background: rgba(0, 0, 0, 0.45); border: none; border-radius: 6px; }
#FavStar:hover { background: rgba(0, 0, 0, 0.65); }
#FavFilter { background: transparent; border: none; padding: 4px 0px; font-size: 13px; font-weight: 590; }
#FavFilter:hover { background: rgba(255, 255, 255, 0.09); }
#FavFilter:checked { background: rgba({ACCENT_RGB}, 0.24); }
#SortBtn { background: rgba(0, 0, 0, 0.28); border: 1px solid rgba(255, 255, 255, 0.14); border-radius: 6px; padding: 0px; }
#SortBtn:hover { border: 1px solid rgba(255, 255, 255, 0.24); }
#SortBtn:pressed { background: rgba(0, 0, 0, 0.44); }
#SortBtn::menu-indicator { image: none; width: 0px; }

/* 6. Surfaces */
#TagPanel { background: {PANEL}; border: none; border-top: 1px solid {STROKE_SOFT}; border-bottom: 1px solid {STROKE_SOFT}; border-right: 1px solid {STROKE_SOFT}; }
#RefPage { background: {BG}; }
QSplitter#RightStack::handle:vertical {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(0, 0, 0, 0), stop:0.18 rgba(0, 0, 0, 0.03), stop:0.36 rgba(0, 0, 0, 0.08), stop:0.52 rgba(0, 0, 0, 0.14), stop:0.66 rgba(0, 0, 0, 0.21), stop:0.78 rgba(0, 0, 0, 0.28), stop:0.89 rgba(0, 0, 0, 0.35), stop:1 rgba(0, 0, 0, 0.40)); }
QSplitter#RightStack::handle:vertical:hover {
  background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgba(0, 0, 0, 0), stop:0.18 rgba(0, 0, 0, 0.03), stop:0.36 rgba(0, 0, 0, 0.08), stop:0.52 rgba(0, 0, 0, 0.14), stop:0.66 rgba(0, 0, 0, 0.21), stop:0.80 rgba(0, 0, 0, 0.30), stop:0.88 rgba({ACCENT_RGB}, 0.30), stop:1 rgba({ACCENT_RGB}, 0.55)); }

/* 7. Status chip */
#StatusChip { border-radius: 20px; }
#StatusText { font-size: 11px; font-weight: 500; }
#StatusDot { border-radius: 3px; }
#StatusChip[tone="ok"] { background: rgba(48, 209, 88, 0.14); }
#StatusText[tone="ok"] { color: {GREEN}; }
#StatusDot[tone="ok"] { background: {GREEN}; }
#StatusChip[tone="busy"] { background: rgba(255, 214, 10, 0.14); }
#StatusText[tone="busy"] { color: {AMBER}; }
#StatusDot[tone="busy"] { background: {AMBER}; }
#StatusChip[tone="bad"] { background: rgba(255, 69, 58, 0.14); }
#StatusText[tone="bad"] { color: {RED}; }
#StatusDot[tone="bad"] { background: {RED}; }

/* 8. Lists and tiles */
QListWidget#DlList { background: transparent; border: none; color: {TEXT_DIM}; font-size: 13px; }
QListWidget#DlList::item { border-radius: 8px; padding: 8px; margin-bottom: 2px; }
QListWidget#DlList::item:selected { background: {ACCENT}; color: {TEXT}; }
QListWidget#DlList::item:hover:!selected { background: rgba(255, 255, 255, 0.06); color: {TEXT}; }
#TileActs { background: rgba(20, 20, 22, 0.78); border-radius: 7px; }
#TileName { color: {TEXT_FAINT}; font-size: 11px; }
#TileNote { color: {TEXT}; font-size: 11px; }
#TileTags { color: {TEXT_FAINT}; font-size: 11px; font-style: italic; }

/* 9. Transport bar */
#Timecode { background: transparent; border: none; font-size: 15px; font-weight: 590; letter-spacing: -0.2px; }
#TimecodeDim { color: {TEXT_FAINT}; font-size: 11px; padding-left: 6px; }
#TcChip, #Badge { border-radius: 4px; padding: 4px 8px; font-size: 11px; font-weight: 600; }
#TcChip { color: {AMBER}; background: rgba(255, 214, 10, 0.16); }
#Badge { color: {TEXT_DIM}; background: rgba(255, 255, 255, 0.10); }
QSlider#ZoomSlider::groove:horizontal { background: rgba(255, 255, 255, 0.16); height: 4px; border-radius: 2px; margin-top: 2px; }
QSlider#ZoomSlider::sub-page:horizontal { background: rgba(255, 255, 255, 0.55); border-radius: 2px; }
QSlider#ZoomSlider::handle:horizontal { background: #f5f5f7; width: 12px; height: 12px; border-radius: 6px; margin: -4px 0px; }

/* 10. Toast */
QLabel#Toast { background: rgba(40, 40, 42, 0.92); color: {AMBER}; border: 1px solid rgba(255, 255, 255, 0.12); border-radius: 12px; padding: 12px 24px; font-size: 15px; font-weight: 590; }

/* 11. Cards */
#Card { background: rgba(255, 255, 255, 0.05); border: 2px solid transparent; border-radius: 8px; }
#Card[picked="true"] { border: 2px solid {ACCENT}; background: rgba({ACCENT_RGB}, 0.16); }
#Preset { background: rgba(255, 255, 255, 0.05); border: none; border-radius: 8px; }
#Preset:hover { background: rgba(255, 255, 255, 0.09); }
#Preset[off="true"] QLabel { color: {TEXT_FAINT}; }
#Preset[on="true"] { background: rgba({ACCENT_RGB}, 0.18); border: 1px solid {ACCENT}; }
#Preset[on="true"]:hover { background: rgba({ACCENT_RGB}, 0.26); }
#Preset[on="true"] #Faint { color: {TEXT_DIM}; }
#Preset[on="true"] #PresetTitle, #Preset[on="true"] #PresetSpec { color: {TEXT}; }
#PresetTitle { font-size: 12px; font-weight: 590; }
#PresetSpec { color: {TEXT_DIM}; font-size: 11px; }
#PresetNote { color: {TEXT_FAINT}; font-size: 11px; }

/* 12. Preferences */
#Prefs { background: {BG}; }
#PrefSide { background: {PANEL}; border-right: 1px solid {STROKE_SOFT}; }
QPushButton#SideItem { background: transparent; border: none; border-radius: 6px; padding: 0px 12px; margin: 0px 8px; icon-size: 16px; text-align: left; font-size: 13px; color: {TEXT}; min-height: {SIDE_ROW_H}px; max-height: {SIDE_ROW_H}px; }
QPushButton#SideItem:hover { background: rgba(255, 255, 255, 0.07); }
QPushButton#SideItem:checked { background: {ACCENT}; color: {TEXT}; font-weight: 500; }
#PrefGroupRow { background: transparent; }
#PrefGroup { font-size: 11px; font-weight: 600; letter-spacing: 0.4px; color: {TEXT_FAINT}; }
#PrefCard { background: rgba(255, 255, 255, 0.05); border: none; border-radius: 8px; }
#PrefCardTitle { font-size: 13px; font-weight: 590; letter-spacing: -0.1px; }
#PrefCardDesc { color: {TEXT_DIM}; font-size: 12px; }
#PrefCardFoot { color: {TEXT_FAINT}; font-size: 12px; }

/* 13. Input fields */
QLineEdit { background: rgba(0, 0, 0, 0.28); border: 1px solid rgba(255, 255, 255, 0.14); border-radius: 6px; padding: 4px 8px; min-height: 24px; color: {TEXT}; selection-background-color: {ACCENT};{PLACEHOLDER} }
QLineEdit:focus { border: 1px solid {ACCENT}; background: rgba(0, 0, 0, 0.35); }
QLineEdit#NumBox { padding: 0px 9px; min-height: 20px; }
QComboBox { background: rgba(0, 0, 0, 0.28); border: 1px solid rgba(255, 255, 255, 0.14); border-radius: 6px; padding: 4px 8px; min-height: 24px; color: {TEXT}; selection-background-color: {ACCENT}; }
QComboBox:hover { border: 1px solid rgba(255, 255, 255, 0.24); }
QComboBox QLineEdit { background: transparent; border: none; padding: 0px; }
QLineEdit:disabled, QComboBox:disabled { background: rgba(0, 0, 0, 0.16); border: 1px solid rgba(255, 255, 255, 0.07); color: {TEXT_FAINT}; }
QLineEdit[muot="true"], QLineEdit[muot="true"]:hover, QLineEdit[muot="true"]:focus, QLineEdit[muot="true"]:disabled,
QComboBox[muot="true"], QComboBox[muot="true"]:hover, QComboBox[muot="true"]:focus, QComboBox[muot="true"]:disabled { background: transparent; border: none; }
QComboBox::drop-down { border: none; width: 16px; }
QComboBox QAbstractItemView { background: {PANEL_2}; border: 1px solid rgba(255, 255, 255, 0.12); border-radius: 10px; padding: 6px; outline: none; }
QComboBox QAbstractItemView::item { min-height: 30px; padding: 0px 10px; border-radius: 6px; margin: 0px; }
QComboBox QAbstractItemView::item:selected { background: {ACCENT}; }
QComboBox QAbstractItemView::item:hover { background: rgba(255, 255, 255, 0.08); }

/* 14. Dialogs */
QMessageBox, QProgressDialog { background: {PANEL}; }
QMessageBox QLabel, QProgressDialog QLabel { color: {TEXT}; }
QMessageBox QPushButton, QProgressDialog QPushButton { background: {ACCENT}; color: #ffffff; border: none; border-radius: 6px; padding: 8px 24px; min-width: 74px; font-weight: 590; margin-top: 14px; }
QMessageBox QPushButton:hover, QProgressDialog QPushButton:hover { background: {ACCENT_HOVER}; }
QMessageBox QPushButton:pressed, QProgressDialog QPushButton:pressed { background: {ACCENT_DIM}; }
QDialogButtonBox { qproperty-centerButtons: true; }

/* 15. Scroll bars */
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; border: none; }
QScrollBar::handle:vertical { background: rgba(255, 255, 255, 0.22); border-radius: 5px; min-height: 30px; }
QScrollBar::handle:vertical:hover { background: rgba(255, 255, 255, 0.34); }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; border: none; background: none; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }

/* 16. Progress bars */
QProgressBar { background: rgba(255, 255, 255, 0.12); border: none; border-radius: 3px; min-height: 6px; max-height: 6px; text-align: center; }
QProgressBar::chunk { background: {ACCENT}; border-radius: 3px; }
QProgressBar#DlgBar { border-radius: 6px; font-size: 11px; color: {TEXT}; max-height: 16777215px; }
QProgressBar#DlgBar::chunk { border-radius: 6px; }
QProgressBar#Progress { min-height: 4px; max-height: 4px; border-radius: 2px; }
QProgressBar#Progress::chunk { border-radius: 2px; }

/* 17. Running label on the preview */
QFrame#Pill { background: rgba(24, 24, 26, 0.94); border: 1px solid rgba(255, 255, 255, 0.10); border-radius: 10px; }
#PillText { font-size: 13px; font-weight: 510; }
#PillStat { color: {AMBER}; font-size: 12px; }

/* 18. Sliders */
QSlider::groove:horizontal { background: rgba(255, 255, 255, 0.16); height: 4px; border-radius: 2px; }
QSlider::sub-page:horizontal { background: {ACCENT}; border-radius: 2px; }
/* Two-way sliders: the groove shows through, so the filled part keeps the groove colour. */
QSlider#Bi::sub-page:horizontal { background: transparent; }
QSlider::handle:horizontal { background: #f5f5f7; width: 14px; height: 14px; margin: -5px 0px; border-radius: 7px; }
QSlider::sub-page:horizontal:disabled { background: rgba(255, 255, 255, 0.13); }
QSlider::handle:horizontal:disabled { background: rgba(255, 255, 255, 0.26); }
QSlider::groove:horizontal:disabled { background: rgba(255, 255, 255, 0.07); }

/* 19. Tooltips and menus */
QToolTip { background: {PANEL_2}; color: {TEXT}; border: 1px solid rgba(255, 255, 255, 0.12); border-radius: 6px; padding: 4px 8px; }
QMenu { background: {PANEL_2}; border: 1px solid rgba(255, 255, 255, 0.12); border-radius: 10px; padding: 4px; }
QMenu::item { padding: 8px 20px 6px 10px; border-radius: 6px; }
QMenu::item:selected { background: {ACCENT}; color: #ffffff; }
QMenu::item:disabled { color: {TEXT_FAINT}; }
QMenu::item:disabled:selected { background: transparent; }
QMenu::separator { height: 1px; background: rgba(255, 255, 255, 0.10); margin: 5px 8px; }

/* 20. Keyboard focus: a ring on the control Tab reached. Buttons, tick boxes,
   sliders and choosers take the focus only from Tab, so a click leaves no
   ring behind; widgets that paint their own box (choosers, number boxes,
   key-hint buttons, sliders) draw the ring themselves. */
QToolButton:focus, #BarTool:focus, #SpeedBtn:focus, #ZoomStep:focus, #TileAct:focus { border: 2px solid {ACCENT_TEXT}; }
QCheckBox::indicator:focus { border: 1px solid {ACCENT_TEXT}; }
#Preset:focus, #Preset[on="true"]:focus { border: 2px solid {ACCENT_TEXT}; }

/* The menu bar where the desktop shows it in the window (Linux, Windows). */
QMenuBar { background: {TOOLBAR}; color: {TEXT}; }
QMenuBar::item { background: transparent; padding: 4px 10px; border-radius: 4px; }
QMenuBar::item:selected, QMenuBar::item:pressed { background: rgba(255, 255, 255, 0.10); }

/* 21. Keyboard Shortcuts window */
QDialog#Shortcuts { background: {BG}; }
#KeyCap { background: rgba(255, 255, 255, 0.10); color: {TEXT}; border: 1px solid rgba(255, 255, 255, 0.14); border-radius: 4px; padding: 2px 7px; font-size: 12px; font-weight: 590; }
)QSS";

}  // namespace

QString build_qss(const QString& tick_path) {
    // Each marker paired with its text. Markers include their braces, so {PANEL} cannot match
    // inside {PANEL_2}. The tick and placeholder texts start with a space and end with a semicolon
    // because their markers sit right after a ';' in the sheet: "{ACCENT};{TICK_IMAGE} }" becomes
    // "#645cff; image: url(path); }", or "#645cff; }" when the path is empty. The placeholder
    // choice is made when compiling, from the Qt headers in use.
    const std::pair<const char*, QString> names[] = {
        {"{TICK_IMAGE}", tick_path.isEmpty() ? QString() : QStringLiteral(" image: url(%1);").arg(tick_path)},
        // The sheet property for placeholder text exists from Qt 6.5 on; older
        // versions warn about it, so it is left out there.
        {"{PLACEHOLDER}", QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
                              ? QStringLiteral(" placeholder-text-color: %1;").arg(QLatin1String(TEXT_FAINT))
                              : QString()},
        {"{PANEL_2}", PANEL_2},
        {"{PANEL}", PANEL},
        {"{BG}", BG},
        {"{TOOLBAR}", TOOLBAR},
        {"{STROKE_STRONG}", STROKE_STRONG},
        {"{STROKE_SOFT}", STROKE_SOFT},
        {"{STROKE}", STROKE},
        {"{TEXT_DIM}", TEXT_DIM},
        {"{TEXT_FAINT}", TEXT_FAINT},
        {"{TEXT}", TEXT},
        {"{ACCENT_TEXT}", ACCENT_TEXT},
        {"{ACCENT_HOVER}", ACCENT_HOVER},
        {"{ACCENT_DIM}", ACCENT_DIM},
        {"{ACCENT_RGB}", ACCENT_RGB},
        {"{ACCENT}", ACCENT},
        {"{AMBER}", AMBER},
        {"{GREEN}", GREEN},
        {"{RED}", RED},
        {"{SIDE_ROW_H}", QString::number(SIDE_ROW_H)},
    };
    // fromUtf8 makes a new string on each call, so SHEET itself is never changed and build_qss can
    // be called again with another tick path.
    QString sheet = QString::fromUtf8(SHEET);
    // Every occurrence of each key is replaced, one key after another: rgba({ACCENT_RGB}, 0.24)
    // becomes rgba(100, 92, 255, 0.24) and {SIDE_ROW_H}px becomes 29px. A marker with no entry
    // here stays in the sheet as written.
    for (const auto& [key, value] : names) sheet.replace(QLatin1String(key), value);
    return sheet;
}

const QString& QSS() {
    // Built on the first call; TICK() is called inside, so the tick image is written then if
    // nothing asked for it earlier, and later calls answer the same text.
    static const QString sheet = build_qss(TICK());
    return sheet;
}

QString _combo_arrow_qss_in(const QString& folder) {
    try {
        // The icon is drawn at 10 pixels, the same width and height the rule gives the arrow; a
        // null pixmap answers empty text before any file is written.
        const QPixmap pm = pixmap(QStringLiteral("chevron_down"), TEXT_DIM, 10);
        if (pm.isNull()) return {};
        // The file name is fixed, so each call overwrites the arrow image left in that folder by
        // an earlier one.
        const QString path = QDir(folder).filePath(QStringLiteral("combo-arrow.png"));
        // The folder is not created here; saving into a missing folder fails and answers empty
        // text.
        if (!pm.save(path, "PNG")) return {};
        // Forward slashes everywhere, as for the tick image, because the path goes into url(...)
        // in the rule.
        const QString url = QDir::fromNativeSeparators(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Wrapped in line breaks so it can be appended straight after the main sheet and still
        // stand as a rule of its own.
        return QStringLiteral("\nQComboBox::down-arrow { image: url(%1); width: 10px; height: 10px; }\n").arg(url);
    } catch (...) {
        return {};
    }
}

QString _combo_arrow_qss() {
    try {
        // ensure_dirs runs before the folder is read, because _combo_arrow_qss_in writes into the
        // folder as given and creates nothing itself.
        settings::ensure_dirs();
        return _combo_arrow_qss_in(settings::folders().CACHE_DIR);
    } catch (...) {
        return {};
    }
}

}  // namespace morvane::look
