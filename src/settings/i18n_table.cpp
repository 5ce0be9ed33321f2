/*
 * Stores the interface texts as constant rows, each holding a key, an English text and a
 * Vietnamese text, and looks them up by key. The main table carries the macOS wording. Two smaller
 * tables carry only the rows whose wording names the desktop's file browser, one as Windows names
 * it and one as a Linux desktop does. T_ON picks one of those small tables for a Desk, and
 * find_row_on searches it before falling back to the main table. find_row reaches the main table
 * through a hash index built on its first call, while T and T_ON hand the tables out as spans for
 * callers that walk them. Every table is a namespace-scope constant array, so the pointers and
 * spans handed out stay valid for the whole run, and nothing here is written except that index on
 * first use.
 */
#include "settings/i18n_table.h"

#include <unordered_map>

namespace morvane::i18n {
namespace {

// Conventions of the texts: a tooltip naming a shortcut ends with two spaces
// and the shortcut in parentheses, in macOS glyphs (⇧ ⌘ ⌥), rewritten on
// Windows by `phim`; "·" with a space each side separates parts of a status
// line; "…" is one character; apostrophes and quotes are typographic.
// Only the texts this build can show are carried: the keys of the link
// download, reference library, multi-track edit and batch features are not.
constexpr Row ROWS[] = {
    // bar
    {"bar.no_file", "no file open", "chưa mở file nào"},
    {"bar.drop_hint", "Drop a video on the preview to start", "Thả video vào khung xem để bắt đầu"},
    {"bar.toggle_grade", "Show/hide the adjust column  (⇧⌘G)", "Ẩn/hiện cột chỉnh ảnh  (⇧⌘G)"},
    {"bar.toggle_side", "Show/hide the settings column  (⇧⌘I)", "Ẩn/hiện cột thiết lập  (⇧⌘I)"},
    {"bar.toggle_board", "Show/hide the clipboard board  (⇧⌘V)", "Ẩn/hiện bảng clipboard  (⇧⌘V)"},
    {"bar.ready", "Ready", "Sẵn sàng"},

    // menu
    {"menu.col_grade", "Adjust Column", "Cột chỉnh ảnh"},
    {"menu.file", "File", "File"},
    {"menu.edit", "Edit", "Sửa"},
    {"menu.view", "View", "Xem"},
    {"menu.window", "Window", "Cửa sổ"},
    {"menu.open", "Open Video…", "Mở video…"},
    {"menu.export", "Export GIF…", "Xuất GIF…"},
    {"menu.snap", "Save Frame…", "Lưu frame…"},
    {"menu.undo", "Undo", "Hoàn tác"},
    {"menu.redo", "Redo", "Làm lại"},
    {"menu.col_side", "Export Settings Column", "Cột thiết lập xuất"},
    {"menu.col_board", "Clipboard Board", "Bảng clipboard"},
    {"menu.zoom_in", "Zoom In", "Phóng to"},
    {"menu.zoom_out", "Zoom Out", "Thu nhỏ"},
    {"menu.zoom_reset", "Actual Size", "Kích thước thực"},
    {"menu.minimize", "Minimize", "Thu nhỏ cửa sổ"},
    {"menu.zoom_win", "Zoom", "Phóng to cửa sổ"},
    {"menu.prefs", "Preferences…", "Cài đặt…"},
    {"menu.update", "Check for updates…", "Kiểm tra bản mới…"},
    {"menu.about", "About", "Giới thiệu"},
    {"menu.quit", "Quit", "Thoát"},

    // play
    {"play.toggle", "Play / pause  (Space)", "Phát / dừng  (Space)"},
    {"play.to_in", "Go to IN  (Home)", "Về điểm IN  (Home)"},
    {"play.to_out", "Go to OUT  (End)", "Tới điểm OUT  (End)"},
    {"play.prev", "Back one frame  (←)", "Lùi một frame  (←)"},
    {"play.next", "Forward one frame  (→)", "Tiến một frame  (→)"},
    {"play.loop", "Loop the IN→OUT range  (L)", "Lặp đoạn IN→OUT  (L)"},
    {"play.reverse", "Export the GIF reversed  (R)", "Xuất GIF chạy ngược  (R)"},
    {"play.grab", "Save this frame as PNG  (⇧⌘S)", "Lưu frame này thành PNG  (⇧⌘S)"},
    {"play.speed_tip", "GIF speed, the preview runs at this speed too",
     "Tốc độ GIF, bản xem trước cũng chạy theo tốc độ này"},
    {"play.speed", "GIF speed", "Tốc độ GIF"},

    // trim
    {"trim.in", "Set IN", "Đặt IN"},
    {"trim.out", "Set OUT", "Đặt OUT"},
    {"trim.in_tip", "Set IN here  (I)", "Đặt IN tại đây  (I)"},
    {"trim.out_tip", "Set OUT here  (O)", "Đặt OUT tại đây  (O)"},
    {"trim.clear", "Clear", "Xóa"},
    {"trim.clear_tip", "Clear IN / OUT  (⌥X)", "Xóa IN / OUT  (⌥X)"},
    {"trim.cleared", "IN / OUT cleared", "Đã xóa IN / OUT"},

    // zoom
    {"zoom.fit", "Fit whole clip  (0)", "Xem cả clip  (0)"},
    {"zoom.tip", "Zoom the timeline", "Phóng to, thu nhỏ timeline"},
    {"zoom.out", "Zoom out  (−)", "Thu nhỏ  (−)"},

    // video
    {"video.drop", "Drop a video here", "Thả video vào đây"},
    {"video.kinds", "ProRes 422 HQ · MP4 · H.264 · H.265, or ⌘O to open a file",
     "ProRes 422 HQ · MP4 · H.264 · H.265, hoặc ⌘O để mở file"},
    {"video.drop_now", "Drop the file here", "Thả file vào đây"},

    // speed
    {"speed.normal", "100%, normal", "100%, bình thường"},

    // pill
    {"pill.working", "Processing", "Đang xử lý"},

    // side
    {"side.preset", "PRESET", "MỨC XUẤT"},
    {"side.custom", "CUSTOM", "TÙY CHỈNH"},
    {"side.info", "OUTPUT", "ĐẦU RA"},
    {"side.size", "Size", "Cỡ"},
    {"side.width", "Width", "Rộng"},
    {"side.height", "Height", "Cao"},
    {"side.wh", "Width × Height", "Rộng × Cao"},
    {"side.fps", "FPS", "FPS"},
    {"side.quality", "Quality", "Chất lượng"},
    {"side.best", "Best quality", "Chất lượng tốt nhất"},
    {"side.best_tip",
     "A palette fitted to each frame and only the pixels that change written: closer to the video, "
     "often smaller, slower to make. The quality slider sets how close.",
     "Bảng màu riêng cho từng khung và chỉ ghi các điểm ảnh thay đổi: giống video hơn, thường nhẹ hơn, "
     "tạo chậm hơn. Thanh chất lượng quyết định mức giống."},
    {"side.range", "Range", "Đoạn"},
    {"side.dur", "Length", "Độ dài"},
    {"side.speed", "Speed", "Tốc độ"},
    {"side.est", "File size", "Dung lượng"},
    {"side.custom_dim", "Custom", "Tùy chỉnh"},
    {"side.loop", "Loop", "Lặp"},
    {"side.loop_forever", "Forever", "Mãi mãi"},
    {"side.loop_times", "{n}×", "{n} lần"},
    {"side.bounce", "Bounce", "Tới lui"},
    {"side.bounce_tip", "Play the range forward, then backward", "Chạy đoạn đã chọn tới rồi lui"},
    {"side.fit", "Fit under", "Giới hạn"},
    {"side.fit_off", "Off", "Tắt"},
    {"side.fit_mb", "{mb} MB", "{mb} MB"},
    {"side.fit_chosen", "Fitted: {settings}", "Đã chỉnh cho vừa: {settings}"},
    {"side.fit_cannot", "Cannot fit under {limit}", "Không vừa được dưới {limit}"},
    {"side.est_measured", "≈ {size}", "≈ {size}"},
    {"side.size_warn_tip",
     "This GIF comes to about {size}, over {limit}: many chat and mail programs refuse files that large.",
     "GIF này khoảng {size}, quá {limit}: nhiều app chat và mail không nhận file lớn như vậy."},
    {"fit.settings", "{w}×{h} · {fps} fps · quality {q}", "{w}×{h} · {fps} fps · chất lượng {q}"},
    {"side.original", "Original", "Gốc"},

    // preset
    {"preset.high", "High", "Cao"},
    {"preset.high_note", "Full HD 1080p · 25 fps, sharpest, heaviest, for detail review",
     "Full HD 1080p · 25 fps, nét nhất, nặng nhất, để soi chi tiết"},
    {"preset.medium_note", "HD 720p · 12.5 fps, balanced, for chat review or slides",
     "HD 720p · 12,5 fps, cân bằng, để duyệt qua chat hoặc chèn slide"},
    {"preset.low_note", "480p · 12.5 fps, lightest, quick to send, fine on a phone",
     "480p · 12,5 fps, nhẹ nhất, gửi nhanh, xem tốt trên điện thoại"},
    {"preset.medium", "Medium", "Trung bình"},
    {"preset.low", "Low", "Thấp"},

    // act
    {"act.copy", "Copy GIF", "Copy GIF"},
    {"act.copy_tip",
     "Copy the GIF to the clipboard, paste straight into chat or slides  (⌘C).  Does not add it to the board.",
     "Copy GIF vào clipboard, dán thẳng vào chat hoặc slide  (⌘C).  Không thêm vào bảng."},
    {"act.export", "Export GIF", "Xuất GIF"},
    {"act.export_tip", "Export the GIF to a file  (⌘E)", "Xuất GIF ra file  (⌘E)"},
    {"act.board", "Board", "Bảng"},
    {"act.board_tip", "Build the GIF, copy it and open the clipboard board  (⇧⌘V)",
     "Tạo GIF, copy rồi mở bảng clipboard  (⇧⌘V)"},

    // msg
    {"msg.reading", "Reading the file…", "Đang đọc file…"},
    {"msg.not_found", "File not found", "Không tìm thấy file"},
    {"msg.building_rev", "Building the reverse preview…", "Đang dựng bản xem ngược…"},
    {"msg.no_reverse", "Can’t read this range for reverse playback", "Không đọc được đoạn này để xem ngược"},
    {"msg.no_frames", "Not one frame of this file can be decoded.", "Không giải mã được khung hình nào của file này."},
    {"msg.undone", "Undone", "Đã hoàn tác"},
    {"msg.redone", "Redone", "Đã làm lại"},
    {"msg.no_undo", "Nothing left to undo", "Không còn gì để hoàn tác"},
    {"msg.no_redo", "Nothing left to redo", "Không còn gì để làm lại"},
    {"msg.no_file", "No file open yet", "Chưa mở file nào"},
    {"msg.bad_frame", "Can’t read this frame", "Không đọc được frame này"},
    {"msg.copied", "GIF copied, paste it anywhere now", "Đã copy GIF, dán vào đâu cũng được"},
    {"msg.board_cleared", "Clipboard board cleared", "Đã dọn bảng clipboard"},
    {"msg.export_failed", "The export didn’t finish.", "Xuất GIF không xong."},
    {"msg.cancelled", "Cancelled", "Đã hủy"},
    // why an export did not finish (the report follows as detail)
    {"fail.memory",
     "There wasn’t enough memory for this GIF: the range is too long for the chosen size. Try a shorter range or a "
     "smaller size.",
     "Không đủ bộ nhớ cho GIF này: đoạn quá dài so với kích thước đã chọn. Hãy chọn đoạn ngắn hơn hoặc kích thước "
     "nhỏ hơn."},
    {"fail.disk_full_need",
     "The disk is full: {folder} has {free} free and this GIF needs about {need}. Free some space or choose another "
     "folder.",
     "Ổ đĩa đầy: {folder} còn trống {free}, GIF này cần khoảng {need}. Hãy dọn bớt hoặc chọn thư mục khác."},
    {"fail.disk_full", "The disk is full: there is no room left in {folder}. Free some space or choose another folder.",
     "Ổ đĩa đầy: {folder} không còn chỗ trống. Hãy dọn bớt hoặc chọn thư mục khác."},
    {"fail.no_permission", "Morvane may not write in {folder}. Choose another folder.",
     "Morvane không được phép ghi vào {folder}. Hãy chọn thư mục khác."},
    {"fail.cannot_write", "The GIF couldn’t be written in {folder}.", "Không ghi được GIF vào {folder}."},
    {"fail.source_gone", "The video file is no longer there: it was moved, renamed or deleted. Open it again.",
     "File video không còn ở đó: đã bị chuyển, đổi tên hoặc xóa. Hãy mở lại."},
    {"fail.source_unreadable",
     "The video couldn’t be read for this range: the file may be damaged or use a format Morvane can’t decode.",
     "Không đọc được video trong đoạn này: file có thể bị hỏng hoặc dùng định dạng Morvane không giải mã được."},

    // misc
    {"misc.rev_on", "Preview and export reversed", "Xem và xuất đều chạy ngược"},
    {"misc.rev_off", "Back to normal", "Chạy xuôi lại"},
    {"misc.gif_ready", "GIF ready", "GIF đã xong"},
    {"misc.gif_hint", "Paste it straight into a chat, a mail or a slide", "Dán thẳng vào chat, mail hoặc slide"},
    {"misc.gif_cached", "GIF already built, copied again", "GIF đã có sẵn, copy lại"},
    {"misc.reverse_tag", "reversed", "chạy ngược"},

    // grade
    {"grade.g_light", "LIGHT", "ÁNH SÁNG"},
    {"grade.g_colour", "COLOUR", "MÀU SẮC"},
    {"grade.g_transform", "TRANSFORM", "KHUNG HÌNH"},
    {"grade.g_crop", "CROP", "CẮT KHUNG"},
    {"grade.exposure", "Exposure", "Phơi sáng"},
    {"grade.contrast", "Contrast", "Tương phản"},
    {"grade.highlight", "Highlight", "Vùng sáng"},
    {"grade.shadow", "Shadow", "Vùng tối"},
    {"grade.temp", "Temp", "Nhiệt màu"},
    {"grade.tint", "Tint", "Ánh màu"},
    {"grade.saturation", "Saturation", "Bão hòa"},
    {"grade.zoom", "Zoom", "Phóng"},
    {"grade.offset", "Position", "Vị trí"},
    {"grade.tap_reset", "Double-click to reset this to default", "Bấm hai lần để trả thông số này về gốc"},
    {"grade.scrub_tip", "Drag sideways to change, or click to type", "Kéo ngang để đổi, hoặc bấm để gõ số"},
    {"grade.rotate", "Rotate", "Xoay"},
    {"grade.crop_left", "Left", "Trái"},
    {"grade.crop_right", "Right", "Phải"},
    {"grade.crop_top", "Top", "Trên"},
    {"grade.crop_bottom", "Bottom", "Dưới"},
    {"grade.drag_crop", "Crop by dragging on the preview", "Cắt khung bằng cách kéo trên khung xem"},
    {"grade.drag_tip", "Drag the box on the preview. Enter to apply, Esc to cancel.",
     "Kéo khung trên khung xem. Enter để áp dụng, Esc để hủy."},
    {"grade.reset", "Reset", "Trả về gốc"},
    {"grade.reset_menu", "Reset All Adjustments", "Trả mọi chỉnh sửa về gốc"},
    {"grade.was_reset", "All adjustments reset", "Đã trả mọi chỉnh sửa về gốc"},
    {"grade.out_size", "GIF will be {w} × {h}", "Cỡ GIF sẽ ra: {w} × {h}"},

    // board
    {"board.title", "CLIPBOARD BOARD", "BẢNG CLIPBOARD"},
    {"board.empty", "No GIFs copied in this session yet.", "Chưa copy GIF nào từ lúc mở app."},
    {"board.clear", "Clear all", "Xóa hết"},
    {"board.grid_tip", "Drag to change the grid: 3×3, 4×4, 5×5", "Kéo để đổi lưới: 3×3, 4×4, 5×5"},
    {"board.drag_tip", "Drag a GIF out to Finder or another app", "Kéo GIF ra Finder hoặc app khác"},
    {"board.pause", "Stop the animations to ease the load", "Dừng ảnh động cho máy đỡ nặng"},
    {"board.resume", "Let the animations run again", "Cho ảnh động chạy lại"},

    // tile
    {"tile.recopy", "Copy to the clipboard again", "Copy lại vào clipboard"},
    {"tile.save", "Save this one to disk", "Lưu GIF này ra máy"},
    {"tile.drop", "Drop from the board and delete the temp file", "Bỏ khỏi bảng và xóa file tạm"},

    // dlg
    {"dlg.open_video", "Open video", "Mở video"},
    {"dlg.video_kinds", "Video", "Video"},
    {"dlg.save_image", "Save image", "Lưu ảnh"},
    {"dlg.pick_out", "Choose the save folder", "Chọn thư mục lưu"},
    {"dlg.pick_gif", "Choose the GIF folder", "Chọn thư mục GIF"},
    {"dlg.install_now", "\n\nDownload and install now?", "\n\nTải và cài ngay?"},
    {"dlg.yes", "Yes", "Có"},
    {"dlg.no", "No", "Không"},

    // card
    {"card.preset", "Starting preset", "Mức xuất khi mở app"},
    {"card.preset_d",
     "The level the app starts on.  You can still change it while working, this only sets the starting point.",
     "Mức app dùng khi mở.  Trong lúc làm vẫn đổi được, đây chỉ là điểm bắt đầu."},
    {"card.grab_dir", "Frame grabs", "Ảnh chụp frame"},
    {"card.grab_dir_d", "Where grabbed frames go.  Desktop by default.",
     "Nơi lưu frame đã chụp.  Mặc định là Desktop."},
    {"card.gif_dir", "Exported GIFs", "GIF đã xuất"},
    {"card.gif_dir_d",
     "Export GIF always asks where to save, starting in this folder.  "
     "“Use the same one” makes it follow the frame grabs’ folder.",
     "Xuất GIF luôn hỏi nơi lưu, bắt đầu từ thư mục này.  “Dùng chung thư mục” cho nó theo thư mục ảnh chụp frame."},

    // prefs
    {"prefs.title", "Preferences", "Cài đặt"},
    {"prefs.done", "Done", "Xong"},
    {"prefs.g_export", "Export settings", "Thiết lập xuất"},
    {"prefs.g_general", "General settings", "Thiết lập chung"},
    {"prefs.defaults", "Default preset", "Mức xuất mặc định"},
    {"prefs.folder", "Save folder", "Thư mục lưu"},
    {"prefs.download", "Downloads", "Tải về"},
    {"prefs.refs", "Reference library", "Thư viện tham khảo"},
    {"prefs.update", "Updates", "Cập nhật"},
    {"prefs.about", "About", "Giới thiệu"},
    {"prefs.language", "Language", "Ngôn ngữ"},
    {"prefs.lang_auto", "Automatic", "Tự động"},
    {"prefs.lang_note", "Reopen the app for this to take effect.", "Đổi xong phải mở lại app."},
    {"prefs.choose", "Choose…", "Chọn…"},
    {"prefs.reveal", "Show in Finder", "Mở trong Finder"},
    {"prefs.to_desktop", "Use Desktop", "Dùng Desktop"},
    {"prefs.share", "Use the same one", "Dùng chung thư mục"},
    {"prefs.ask_each", "Ask where to save every time", "Lần nào cũng hỏi nơi lưu"},
    {"prefs.check_now", "Check now", "Kiểm tra ngay"},
    {"prefs.auto_check", "Check when the app opens", "Kiểm tra khi mở app"},
    {"prefs.asking", "Checking for updates…", "Đang hỏi bản mới…"},
    {"prefs.downloading", "Downloading the update…", "Đang tải bản mới…"},
    {"prefs.updated", "Updated, reopening…", "Đã cập nhật, đang mở lại…"},
    {"prefs.frame_memory", "Memory for one render", "Bộ nhớ cho một lần xuất"},
    {"prefs.frame_memory_d", "Longer ranges are read twice; the GIF is the same",
     "Đoạn dài hơn được đọc hai lần; GIF vẫn như nhau"},
    {"prefs.cache_budget", "Cache size", "Dung lượng bộ đệm"},
    {"prefs.cache_budget_d", "The oldest previews go first; a preview that cannot fit is not built",
     "Bản xem trước cũ nhất bị xoá trước; bản xem trước không vừa thì không được tạo"},
    {"update.internal", "This build doesn’t update itself: ask for a new copy when one is out.",
     "Bản này không tự cập nhật: khi có bản mới, xin bản mới về cài."},

    // lang
    {"lang.restart_t", "Change language", "Đổi ngôn ngữ"},
    {"lang.restart_b", "The interface switches to {name} once the app reopens.\n\nReopen it now?",
     "Giao diện sẽ chuyển sang {name} sau khi mở lại app.\n\nMở lại ngay bây giờ?"},
    {"lang.restart_now", "Reopen now", "Mở lại ngay"},
    {"lang.restart_later", "Later", "Để sau"},
    {"lang.cant_restart", "Couldn’t reopen automatically, please quit and start it again.",
     "Không tự mở lại được, anh tắt rồi mở lại app giúp."},

    // about
    {"about.free", "", ""},
    {"about.warranty", "", ""},
    {"about.licence",
     "Morvane is free software: you may share and change it under the GNU General Public License, version 3 "
     "or any later version (GPL-3.0-or-later). It comes with no warranty."
     "\nThe licence: https://www.gnu.org/licenses/gpl-3.0.html",
     "Morvane là phần mềm tự do: anh được chia sẻ và sửa đổi nó theo Giấy phép Công cộng GNU, phiên bản 3 "
     "hoặc bất kỳ phiên bản nào mới hơn (GPL-3.0-or-later). Phần mềm không kèm bất kỳ bảo hành nào."
     "\nGiấy phép: https://www.gnu.org/licenses/gpl-3.0.html"},
    {"about.libs",
     "Built on Qt 6 (LGPL-3.0), FFmpeg as built by Debian (GPL), nlohmann-json (MIT), fmt (MIT), "
     "libimagequant (GPL-3.0-or-later, for Best quality) and zstd (BSD, for the frames of long reversed ranges).",
     "Dựng trên Qt 6 (LGPL-3.0), FFmpeg bản Debian dựng (GPL), nlohmann-json (MIT), fmt (MIT), "
     "libimagequant (GPL-3.0-or-later, cho Chất lượng tốt nhất) và zstd (BSD, cho frame của đoạn dài chạy ngược)."},

    // dyn
    {"dyn.about_app", "About {app}", "Giới thiệu {app}"},
    {"dyn.unreadable", "Can’t read this file.\n\n{err}\n\n{kinds}", "Không đọc được file này.\n\n{err}\n\n{kinds}"},
    {"dyn.formats",
     "Morvane reads ProRes (422 HQ included), H.264, H.265, MP4, MXF, MKV and most of what ffmpeg opens.",
     "Morvane đọc được ProRes (kể cả 422 HQ), H.264, H.265, MP4, MXF, MKV và hầu hết thứ ffmpeg mở được."},
    {"dyn.rev_trimmed", "Range too long, reverse preview drops the first {secs:.0f} s",
     "Đoạn dài quá, xem ngược bỏ {secs:.0f} giây đầu"},
    {"dyn.rev_failed", "Couldn’t build the reverse preview: {msg}", "Không dựng được bản xem ngược: {msg}"},
    {"dyn.speed_set", "Speed {pct:g}%", "Tốc độ {pct:g}%"},
    {"dyn.original_dim", "Original, {w}×{h}", "Gốc, {w}×{h}"},
    {"dyn.recopied", "Copied again · {name}", "Đã copy lại · {name}"},
    {"dyn.copy_failed", "Couldn’t copy it.\n\n{err}", "Không copy được.\n\n{err}"},
    {"dyn.write_failed", "Couldn’t write the file.\n\n{err}", "Không ghi được file.\n\n{err}"},
    {"dyn.saved", "Saved · {name}", "Đã lưu · {name}"},
    {"dyn.png_failed", "Couldn’t write the image to\n{path}", "Không ghi được ảnh vào\n{path}"},
    {"dyn.grabbed", "Grabbed · {w}×{h} · {name}", "Đã chụp · {w}×{h} · {name}"},
    {"dyn.clip_failed", "Couldn’t copy to the clipboard.\n\n{err}", "Không copy được vào clipboard.\n\n{err}"},
    {"dyn.copied_size", "Copied · {size}", "Đã copy · {size}"},
    {"dyn.building", "Building the GIF…", "Đang tạo GIF…"},
    {"dyn.exporting", "Exporting {name}…", "Đang xuất {name}…"},
    {"dyn.built", "GIF built · {size}", "GIF đã dựng · {size}"},
    {"dyn.exported", "GIF exported · {size}", "Đã xuất GIF · {size}"},
    {"dyn.preset_saved", "Default · {name}", "Mặc định · {name}"},
    {"dyn.shared_dir", "{path}  (shared with frame grabs)", "{path}  (dùng chung với ảnh chụp)"},
    {"dyn.version_now", "You’re on version {ver}.", "Đang dùng phiên bản {ver}."},
    {"dyn.version_line", "Current version: {ver}", "Phiên bản hiện tại: {ver}"},
    {"dyn.check_failed", "Couldn’t check for updates: {err}", "Không hỏi được bản mới: {err}"},
    {"dyn.up_to_date", "You’re on the latest version ({ver}).", "Đang dùng bản mới nhất ({ver})."},
    {"dyn.new_version", "Version {ver} is out.", "Có bản {ver}."},
    {"dyn.update_body", "Version {ver} is out (you have {now}).\n\n", "Có bản {ver} (đang dùng {now}).\n\n"},
    {"dyn.unreadable_short", "cannot read this file", "không đọc được file"},
    {"dyn.update_note",
     "What’s new\n\n• UI/UX: a clearer, more direct interface\n\n• Three more languages: English, Thai and "
     "Chinese.\n\n• System response: keys and controls react faster and more precisely\n\n• Playback performance: "
     "reworked stream handling, smoother playback for 4K video.",
     "Cập nhật phiên bản mới\n\n• Tối ưu hóa UI/UX: Nâng cấp giao diện trực quan hơn\n\n• Hỗ trợ thêm 3 ngôn ngữ: "
     "tiếng Anh, Thái Lan và Trung Quốc.\n\n• Tối ưu hóa phản hồi hệ thống: Tăng độ nhạy và tính chính xác của các "
     "phím bấm\n\n• Tăng cường hiệu năng Playback: Nâng cấp xử lý luồng dữ liệu playback, play mượt hơn video độ phân "
     "giải 4K."},
    {"dyn.update_failed", "The update didn’t finish.\n\n{msg}", "Cập nhật không xong.\n\n{msg}"},
    {"dyn.tile_tip", "{spec} · {size}\nDrag out to Finder or another app to get the file",
     "{spec} · {size}\nKéo ra Finder hoặc app khác để lấy file"},

    // dl
    {"dl.cancel", "Cancel", "Hủy"},

    // refs
    {"refs.pick", "Choose folder…", "Chọn thư mục…"},
    {"refs.reveal", "Show in Finder", "Mở trong Finder"},

    // edit
    {"edit.zoom_in", "Zoom in  (+)", "Phóng to  (+)"},

    // upd: the updater's hints and the reasons an update check or install fails
    // (the reasons follow a heading, so they start in lower case)
    {"upd.translocated",
     "Morvane is running from a TEMPORARY COPY made by macOS — this happens when the app is opened straight from "
     "the DMG file or from Downloads, and that copy can’t be replaced.\n\nDrag Morvane into the Applications "
     "folder, open it from there, then update.",
     "Morvane đang chạy từ một BẢN SAO TẠM do macOS tạo ra — chuyện này xảy ra khi mở app thẳng từ file DMG "
     "hoặc từ Downloads, và bản sao đó không ghi đè được.\n\nKéo Morvane vào thư mục Applications, mở lại từ đó "
     "rồi cập nhật."},
    {"upd.manual_portable",
     "The portable copy updates by hand: download the new version, unzip it, then replace the old folder.  "
     "Settings and temporary builds live in the Morvane-Data folder next to the program — copy it into the new "
     "folder to keep your presets and save places.",
     "Bản portable cập nhật bằng tay: tải bản mới, giải nén, rồi thay thư mục cũ.  Cài đặt và bản dựng tạm "
     "nằm trong thư mục Morvane-Data cạnh file chạy — chép nó sang thư mục mới là giữ nguyên preset và chỗ "
     "lưu."},
    {"upd.manual_source", "Running from source, so updates are done by hand.",
     "Đang chạy từ mã nguồn nên phải cập nhật bằng tay."},
    {"upd.bad_answer", "the release server’s answer can’t be read", "câu trả lời của máy chủ phát hành không đọc được"},
    {"upd.no_zip", "the release has no .zip file", "bản phát hành không kèm file .zip"},
    {"upd.no_address", "the release has no download address for {name}", "bản phát hành thiếu địa chỉ tải của {name}"},
    {"upd.cant_write", "can’t write {path}: {err}", "không ghi được {path}: {err}"},
    {"upd.cant_flush", "can’t write {path}", "không ghi được {path}"},
    {"upd.short", "the download is incomplete: {done} of {total} bytes",
     "tải về thiếu dữ liệu: {done} trên {total} byte"},
    {"upd.bad_sha", "the downloaded file’s SHA-256 is wrong (expected {want}, got {got}) — discarded",
     "file tải về sai mã SHA-256 (cần {want}, nhận {got}) — đã bỏ"},
    {"upd.no_plist", "the download has no Info.plist: {err}", "bản tải về thiếu Info.plist: {err}"},
    {"upd.other_id", "the download is {id}, not {want}", "bản tải về là {id}, không phải {want}"},
    {"upd.other_name", "the download is named '{name}', not '{want}'", "bản tải về tên '{name}', không phải '{want}'"},
    {"upd.not_newer", "the download ({ver}) is not newer than the running copy",
     "bản tải về ({ver}) không mới hơn bản đang chạy"},
    {"upd.bad_signature", "the download fails the code-signature check: {err}",
     "bản tải về không qua kiểm tra chữ ký mã: {err}"},
    {"upd.other_team", "the download is signed by team {team}, not {want}",
     "bản tải về được ký bởi nhóm {team}, không phải {want}"},
    {"upd.team_unknown", "(unknown)", "(không rõ)"},
    {"upd.cant_write_in",
     "can’t write into {folder} — drag Morvane into the Applications folder and open it from there",
     "không ghi được vào {folder} — kéo Morvane vào thư mục Applications rồi mở lại từ đó"},
    {"upd.no_temp", "can’t create a temporary folder: {err}", "không tạo được thư mục tạm: {err}"},
    {"upd.cant_make", "can’t create {path}", "không tạo được {path}"},
    {"upd.unzip_failed", "unzipping failed: {err}", "giải nén hỏng: {err}"},
    {"upd.no_app", "the zip file holds no .app", "trong file zip không có .app nào"},
    {"upd.from_source", "running from source, so it can’t update itself — only the packaged .app can",
     "đang chạy từ mã nguồn nên không tự cập nhật được — chỉ bản đóng gói .app mới làm được"},
    {"upd.script_unwritten", "can’t write the swap script: {err}", "không ghi được script tráo bản: {err}"},
    {"upd.script_unstarted", "can’t start the swap script: {err}", "không chạy được script tráo bản: {err}"},
    {"upd.no_app_object", "no QCoreApplication to run the network connection",
     "không có QCoreApplication để chạy kết nối mạng"},
    {"upd.gui_thread", "the updater’s network work must run on a worker thread",
     "việc mạng của bộ cập nhật phải chạy trên luồng phụ"},
    {"upd.bad_url", "invalid address: {url}", "địa chỉ không hợp lệ: {url}"},
    {"upd.cancelled", "download cancelled", "đã huỷ tải"},
    {"upd.timeout", "the server didn’t answer within {secs} seconds", "máy chủ không trả lời sau {secs} giây"},
    {"upd.no_location", "the server redirected without saying where (HTTP {status})",
     "máy chủ chuyển hướng mà không nói đi đâu (HTTP {status})"},
    {"upd.left_https", "refused a redirect away from https", "từ chối chuyển hướng khỏi https"},
    {"upd.redirect_loop", "redirected too many times", "bị chuyển hướng quá nhiều lần"},
    {"upd.http_status", "the server answered HTTP {status}{reason}", "máy chủ trả lời HTTP {status}{reason}"},
    {"upd.not_plist", "not a property list", "không phải property list"},
    {"upd.plist_no_dict", "the property list has no dict at its root", "property list không có dict ở gốc"},
    {"upd.plist_short", "the binary property list is too short", "property list nhị phân quá ngắn"},
    {"upd.plist_broken", "the binary property list is damaged", "property list nhị phân hỏng"},

    // settings: the settings file could not be read or saved ({reason} is the system's text)
    {"settings.reset", "Your settings could not be read, so the defaults are in use. The old file is kept as {path}.",
     "Không đọc được thiết lập nên đang dùng thiết lập mặc định. File cũ được giữ lại tại {path}."},
    {"settings.reset_held",
     "Your settings could not be read, so the defaults are in use. The old file stays untouched at {path}; "
     "changes made now last until you quit.\n\n{reason}",
     "Không đọc được thiết lập nên đang dùng thiết lập mặc định. File cũ vẫn để nguyên tại {path}; "
     "thay đổi từ giờ chỉ giữ đến khi thoát.\n\n{reason}"},
    {"settings.not_saved", "Settings not saved to {path}: {reason}. The change lasts until you quit.",
     "Không lưu được thiết lập vào {path}: {reason}. Thay đổi chỉ giữ đến khi thoát."},
    {"settings.too_big", "the settings are too large for their file", "thiết lập quá lớn để ghi vào file"},

    // cache: the preview copy of a slow-to-seek video, and the cache folder's size budget
    {"cache.disk_full",
     "The disk is too full for the quick preview copy; the preview reads the video directly.\n"
     "Free some space in {folder}.",
     "Ổ đĩa quá đầy để làm bản xem nhanh; khung xem đọc thẳng video.\nHãy dọn bớt chỗ trong {folder}."},
    {"cache.over_budget",
     "This video’s quick preview copy needs about {need}, more than the cache has room for\n"
     "under its {budget} limit. The preview reads the video directly.",
     "Bản xem nhanh của video này cần khoảng {need}, nhiều hơn chỗ còn lại\n"
     "trong mức {budget} của bộ nhớ đệm. Khung xem đọc thẳng video."},
    {"cache.copy_failed",
     "The GIF is ready but couldn’t be copied for the clipboard in {folder}. Free some space and copy again.\n\n{err}",
     "GIF đã xong nhưng không chép được ra {folder} để đưa vào clipboard. Hãy dọn bớt rồi chép lại.\n\n{err}"},

    // cli: the command line (--help, --export)
    {"cli.usage", "Usage:", "Cách dùng:"},
    {"cli.help_intro",
     "Cuts a range out of a video and turns it into an animated GIF. Without a switch the window opens (with VIDEO, on "
     "that video).",
     "Cắt một đoạn video thành GIF động. Không có công tắc nào thì cửa sổ mở ra (có VIDEO thì mở luôn video đó)."},
    {"cli.arg_video", "A video to open in the window.", "Video để mở trong cửa sổ."},
    {"cli.opt_info", "Print the build identity.", "In thông tin bản dựng."},
    {"cli.opt_fetchtest", "Try the link download on an address (nothing to try in this build).",
     "Thử tải theo link (bản này không có gì để thử)."},
    {"cli.opt_dllcheck", "Report which media libraries load.", "Báo thư viện media nào nạp được."},
    {"cli.opt_guicheck", "Build, show and paint the main window, then quit.",
     "Dựng, hiện và vẽ cửa sổ chính rồi thoát."},
    {"cli.opt_updatetest", "Ask the release service for a newer version.",
     "Hỏi dịch vụ phát hành xem có bản mới không."},
    {"cli.opt_updateinstall", "Download and install the newest release without a window.",
     "Tải và cài bản mới nhất, không mở cửa sổ."},
    {"cli.opt_selftest", "Probe VIDEO, read its frame table and write a one-second GIF, then delete it.",
     "Đọc VIDEO, đọc bảng pts và xuất thử GIF một giây rồi xóa."},
    {"cli.opt_export", "Export a range of VIDEO to a GIF without the window.",
     "Xuất một đoạn của VIDEO thành GIF, không mở cửa sổ."},
    {"cli.opt_output", "The GIF to write (required with --export).", "File GIF sẽ ghi (bắt buộc với --export)."},
    {"cli.opt_in", "First frame of the range, counted from 0 as the timeline counts (default: the first frame).",
     "Frame đầu của đoạn, đếm từ 0 như timeline (mặc định: frame đầu tiên)."},
    {"cli.opt_out", "Last frame of the range, included (default: the last frame).",
     "Frame cuối của đoạn, có tính frame này (mặc định: frame cuối cùng)."},
    {"cli.opt_from", "Start of the range in seconds, instead of --in.",
     "Điểm đầu của đoạn tính bằng giây, thay cho --in."},
    {"cli.opt_to", "End of the range in seconds, instead of --out.",
     "Điểm cuối của đoạn tính bằng giây, thay cho --out."},
    {"cli.opt_preset", "Preset fhd, hd or sd (default: {preset}, the default preset of the settings).",
     "Mức fhd, hd hoặc sd (mặc định: {preset}, mức mặc định trong cài đặt)."},
    {"cli.opt_width", "GIF width in pixels; given alone, the height follows the video’s shape.",
     "Chiều rộng GIF (pixel); chỉ cho mỗi chiều này thì chiều cao theo tỉ lệ video."},
    {"cli.opt_height", "GIF height in pixels; given alone, the width follows the video’s shape.",
     "Chiều cao GIF (pixel); chỉ cho mỗi chiều này thì chiều rộng theo tỉ lệ video."},
    {"cli.opt_fps", "GIF frame rate: 5, 8, 10, 12.5, 15, 20, 25 or 30; another value takes the nearest.",
     "Số khung hình/giây của GIF: 5, 8, 10, 12.5, 15, 20, 25 hoặc 30; số khác lấy mức gần nhất."},
    {"cli.opt_quality", "Quality from 10 to 100 (palette size and dithering).",
     "Chất lượng từ 10 đến 100 (số màu và kiểu hòa màu)."},
    {"cli.opt_speed", "Playback speed from {min} to {max}; 2 plays twice as fast.",
     "Tốc độ từ {min} đến {max}; 2 là nhanh gấp đôi."},
    {"cli.opt_reverse", "Play the GIF backwards.", "GIF chạy ngược."},
    {"cli.opt_loop", "How many times the GIF loops; 0 (the default) loops forever.",
     "Số lần GIF lặp lại; 0 (mặc định) là lặp mãi."},
    {"cli.opt_bounce", "Play the range forward, then backward.", "Chạy đoạn đã chọn tới rồi lui."},
    {"cli.opt_estimate", "Print the GIF’s estimated size and write nothing (-o is not needed).",
     "In dung lượng ước tính của GIF, không ghi gì (không cần -o)."},
    {"cli.opt_max_size", "Keep the GIF under SIZE (8MB, 500KB): lower the size, then the frame rate, then the quality.",
     "Giữ GIF dưới SIZE (8MB, 500KB): giảm cỡ, rồi số khung hình/giây, rồi chất lượng."},
    {"cli.opt_best", "Best quality: a palette fitted to each frame, only changed pixels written (slower).",
     "Chất lượng tốt nhất: bảng màu riêng cho từng khung, chỉ ghi điểm ảnh thay đổi (chậm hơn)."},
    {"cli.opt_adjust", "An adjustment NAME=VALUE, repeatable: {names}.",
     "Một chỉnh ảnh TÊN=GIÁ_TRỊ, lặp lại được: {names}."},
    {"cli.opt_overwrite", "Replace OUT.gif when it exists.", "Ghi đè OUT.gif nếu đã có."},
    {"cli.opt_quiet", "Show no progress.", "Không hiện tiến độ."},
    {"cli.opt_help", "Show this help.", "Hiện trợ giúp này."},
    {"cli.unknown_option", "Unknown option: {name}. See morvane --help.",
     "Không có tùy chọn: {name}. Xem morvane --help."},
    {"cli.bad_command", "{err} See morvane --help.", "{err} Xem morvane --help."},
    {"cli.extra_argument", "Unexpected argument: {arg}. See morvane --help.",
     "Thừa tham số: {arg}. Xem morvane --help."},
    {"cli.no_video", "Missing VIDEO after --export.", "Thiếu VIDEO sau --export."},
    {"cli.no_output", "Missing the GIF to write: -o OUT.gif.", "Thiếu file GIF sẽ ghi: -o OUT.gif."},
    {"cli.bad_number", "{option} takes a number, not “{value}”.", "{option} cần một số, không phải “{value}”."},
    {"cli.bad_whole", "{option} takes a whole number, not “{value}”.",
     "{option} cần một số nguyên, không phải “{value}”."},
    {"cli.negative", "{option} cannot be negative.", "{option} không được âm."},
    {"cli.out_of_range", "{option} must be from {min} to {max}, not {value}.",
     "{option} phải từ {min} đến {max}, không phải {value}."},
    {"cli.range_twice", "{a} and {b} both set the same end of the range; give one of them.",
     "{a} và {b} cùng đặt một đầu của đoạn; chỉ cho một trong hai."},
    {"cli.range_empty", "The range is empty: its end ({out}) comes before its start ({in}).",
     "Đoạn trống: điểm cuối ({out}) đứng trước điểm đầu ({in})."},
    {"cli.frame_range", "Frames {in}–{out} lie outside the video, which has {count} frames (0–{last}).",
     "Frame {in}–{out} nằm ngoài video, video có {count} frame (0–{last})."},
    {"cli.bad_preset", "Unknown preset “{value}”: use fhd, hd or sd.", "Không có mức “{value}”: dùng fhd, hd hoặc sd."},
    {"cli.bad_adjust", "Unknown adjustment “{value}”. Adjustments and their ranges: {list}.",
     "Không có chỉnh ảnh “{value}”. Các chỉnh ảnh và khoảng giá trị: {list}."},
    {"cli.adjust_range", "{name} must be from {min} to {max}, not “{value}”. Adjustments and their ranges: {list}.",
     "{name} phải từ {min} đến {max}, không phải “{value}”. Các chỉnh ảnh và khoảng giá trị: {list}."},
    {"cli.is_dir", "{path} is a folder, not a file.", "{path} là thư mục, không phải file."},
    {"cli.exists", "{path} already exists; add -y to replace it.", "{path} đã có; thêm -y để ghi đè."},
    {"cli.same_file", "The GIF would replace the video itself: {path}.", "GIF sẽ ghi đè chính video: {path}."},
    {"cli.cannot_write", "Can’t write into the folder {folder}.", "Không ghi được vào thư mục {folder}."},
    {"cli.open_failed", "Can’t open {path}. {err}", "Không mở được {path}. {err}"},
    {"cli.progress", "{stage} {pct}%", "{stage} {pct}%"},
    {"cli.progress_frames", "{stage} {pct}% · {frames} frames", "{stage} {pct}% · {frames} khung hình"},
    {"cli.done", "{path} · {w}×{h} · {fps} fps · {frames} frames · {size}",
     "{path} · {w}×{h} · {fps} fps · {frames} khung hình · {size}"},
    {"cli.done_fit", "{path} · {w}×{h} · {fps} fps · quality {q} · {frames} frames · {size} (under {limit})",
     "{path} · {w}×{h} · {fps} fps · chất lượng {q} · {frames} khung hình · {size} (dưới {limit})"},
    {"cli.estimate", "≈ {size} · {w}×{h} · {fps} fps · {frames} frames",
     "≈ {size} · {w}×{h} · {fps} fps · {frames} khung hình"},
    {"cli.estimate_exact", "{size} · {w}×{h} · {fps} fps · {frames} frames (rendered whole)",
     "{size} · {w}×{h} · {fps} fps · {frames} khung hình (đã tạo cả đoạn)"},
    {"cli.bad_size", "--max-size takes a size such as 8MB or 500KB, not “{value}”.",
     "--max-size cần một dung lượng như 8MB hoặc 500KB, không phải “{value}”."},
    {"cli.cannot_fit", "The GIF cannot fit under {limit}: even {settings} comes to about {size}. Nothing was written.",
     "GIF không vừa dưới {limit}: kể cả {settings} vẫn khoảng {size}. Không ghi gì."},
    // --- crop ---
    {"grade.trim_crop", "Trim the GIF to the crop", "Cắt GIF theo khung cắt"},
    {"grade.trim_tip",
     "On: the GIF takes the crop’s shape and the size is chosen on the cropped picture. Off: the GIF keeps the "
     "video’s frame and the cropped-away parts turn black.",
     "Bật: GIF lấy đúng hình của khung cắt, cỡ GIF tính trên phần hình đã cắt. Tắt: GIF giữ khung hình của video, "
     "phần bị cắt thành màu đen."},
    {"cli.opt_keep_frame",
     "Keep the video’s frame with crop adjustments: the cropped-away parts turn black (by default the GIF is "
     "trimmed to the crop).",
     "Giữ khung hình của video khi cắt khung: phần bị cắt thành màu đen (mặc định GIF được cắt theo khung cắt)."},
    {"msg.undone_what", "Undone: {what}", "Đã hoàn tác: {what}"},
    {"msg.redone_what", "Redone: {what}", "Đã làm lại: {what}"},
    {"hist.in", "IN", "IN"},
    {"hist.out", "OUT", "OUT"},
    {"hist.range", "IN / OUT", "IN / OUT"},
    {"hist.speed", "Speed", "Tốc độ"},
    {"hist.reverse", "Reverse", "Chạy ngược"},
    {"hist.crop", "Crop", "Cắt khung"},
    {"hist.adjustments", "Adjustments", "Chỉnh ảnh"},
    // --- timeline ---
    {"clock.frame", "frame {n}", "khung {n}"},

    // --- keys ---
    {"menu.help", "Help", "Trợ giúp"},
    {"menu.shortcuts", "Keyboard Shortcuts", "Phím tắt"},
    {"keys.single", "Single keys", "Phím đơn"},
    {"keys.note", "Single keys do nothing while you type in a text field; Tab moves between the controls.",
     "Phím đơn không có tác dụng khi đang gõ trong ô nhập; Tab chuyển giữa các nút."},
    {"keys.close", "Close", "Đóng"},
    {"keys.play", "Play / pause", "Phát / dừng"},
    {"keys.prev", "Back one frame", "Lùi một frame"},
    {"keys.next", "Forward one frame", "Tiến một frame"},
    {"keys.prev10", "Back ten frames", "Lùi mười frame"},
    {"keys.next10", "Forward ten frames", "Tiến mười frame"},
    {"keys.mark_in", "Set IN at the playhead", "Đặt IN tại đầu phát"},
    {"keys.mark_out", "Set OUT at the playhead", "Đặt OUT tại đầu phát"},
    {"keys.loop", "Loop on or off", "Bật hoặc tắt lặp"},
    {"keys.clear", "Clear IN and OUT", "Xóa IN và OUT"},
    {"keys.reverse", "Reverse on or off", "Bật hoặc tắt chạy ngược"},
    {"keys.go_in", "Go to IN", "Về điểm IN"},
    {"keys.go_out", "Go to OUT", "Tới điểm OUT"},
    {"keys.zoom_in", "Zoom the timeline in", "Phóng to timeline"},
    {"keys.zoom_out", "Zoom the timeline out", "Thu nhỏ timeline"},
    {"keys.zoom_reset", "Show the whole clip on the timeline", "Xem cả clip trên timeline"},
    {"keys.cancel", "Cancel the running GIF", "Hủy GIF đang tạo"},
    {"keys.speed", "Playback speed", "Tốc độ phát"},
    {"keys.preset", "Preset {name}", "Preset {name}"},
    {"keys.view", "Preview", "Khung xem"},
    {"side.even_note", "GIF sides are even: {typed} became {kept}", "Cạnh GIF luôn chẵn: {typed} thành {kept}"},
    {"side.max_note", "At most {max}: {typed} became {kept}", "Tối đa {max}: {typed} thành {kept}"},

    // --- words ---
    {"media.no_video", "This file has no video, only sound.", "File này không có hình, chỉ có tiếng."},
    {"enc.no_frames", "The chosen range holds no frames.", "Đoạn đã chọn không có khung hình nào."},
    {"tl.reverse", "REVERSE", "NGƯỢC"},
    {"dlg.save_gif", "Save GIF", "Lưu GIF"},
    {"dlg.all_files", "All files (*)", "Tất cả file (*)"},
    {"upd.unreachable", "the release service can’t be reached. Check the internet connection and try again.",
     "không kết nối được tới máy chủ phát hành. Kiểm tra mạng rồi thử lại."},
    {"upd.manual_package",
     "This copy was installed from a package, so it updates through the package: install the new release’s package.",
     "Bản này cài từ gói cài đặt nên cập nhật bằng gói: cài gói của bản phát hành mới."},
    {"upd.not_a_bundle",
     "this copy can’t update itself — only the packaged .app can; install the new release’s package",
     "bản này không tự cập nhật được — chỉ bản đóng gói .app mới làm được; hãy cài gói của bản phát hành mới"},
    {"clip.err_not_found", "the GIF file can’t be found", "không tìm thấy file GIF"},
    {"clip.err_win_locked", "the clipboard can’t be opened, another app is holding it",
     "không mở được clipboard, app khác đang giữ"},
    {"clip.err_win_alloc", "no memory could be had for the clipboard", "không xin được bộ nhớ cho clipboard"},
    {"clip.err_win_lock_memory", "the clipboard’s memory can’t be locked", "không khoá được bộ nhớ clipboard"},
    {"clip.err_win_refused", "Windows refused the clipboard data", "Windows từ chối nhận dữ liệu clipboard"},
    {"clip.err_mac_timeout", "the clipboard doesn’t answer", "clipboard không phản hồi"},
    {"clip.err_mac_failed", "osascript failed", "osascript lỗi"},
    {"clip.err_no_clipboard", "no clipboard is available", "clipboard không khả dụng"},
    {"clip.err_refused", "the system refused the clipboard data", "hệ thống từ chối nhận dữ liệu clipboard"},
    // Qt's own texts; the English text is Qt's source text (settings/i18n_qt.cpp).
    {"qt.ok", "OK", "OK"},
    {"qt.cancel", "Cancel", "Hủy"},
    {"qt.open", "Open", "Mở"},
    {"qt.save", "Save", "Lưu"},
    {"qt.close", "Close", "Đóng"},
    {"qt.yes", "&Yes", "&Có"},
    {"qt.no", "&No", "&Không"},
    {"qt.apply", "Apply", "Áp dụng"},
    {"qt.discard", "Discard", "Bỏ đi"},
    {"qt.help", "Help", "Trợ giúp"},
    {"qt.retry", "Retry", "Thử lại"},
    {"qt.ignore", "Ignore", "Bỏ qua"},
    {"qt.abort", "Abort", "Dừng hẳn"},
    {"qt.fd_look_in", "Look in:", "Xem trong:"},
    {"qt.fd_back", "Back", "Lùi"},
    {"qt.fd_go_back", "Go back", "Quay lại"},
    {"qt.fd_forward", "Forward", "Tới"},
    {"qt.fd_go_forward", "Go forward", "Đi tới"},
    {"qt.fd_parent", "Parent Directory", "Thư mục cha"},
    {"qt.fd_go_parent", "Go to the parent directory", "Lên thư mục cha"},
    {"qt.fd_create_folder", "Create New Folder", "Tạo thư mục mới"},
    {"qt.fd_create_folder_tip", "Create a New Folder", "Tạo một thư mục mới"},
    {"qt.fd_list", "List View", "Xem dạng danh sách"},
    {"qt.fd_list_tip", "Change to list view mode", "Chuyển sang xem dạng danh sách"},
    {"qt.fd_detail", "Detail View", "Xem chi tiết"},
    {"qt.fd_detail_tip", "Change to detail view mode", "Chuyển sang xem chi tiết"},
    {"qt.fd_sidebar", "Sidebar", "Thanh bên"},
    {"qt.fd_sidebar_tip", "List of places and bookmarks", "Danh sách nơi hay dùng và dấu trang"},
    {"qt.fd_files", "Files", "Các file"},
    {"qt.fd_types", "Files of type:", "Loại file:"},
    {"qt.fd_name", "File &name:", "&Tên file:"},
    {"qt.fd_directory", "Directory:", "Thư mục:"},
    {"qt.fd_open", "&Open", "&Mở"},
    {"qt.fd_save", "&Save", "&Lưu"},
    {"qt.fd_choose", "&Choose", "&Chọn"},
    {"qt.fd_all_files", "All Files (*)", "Tất cả file (*)"},
    {"qt.fd_show", "Show ", "Hiện "},
    {"qt.fd_rename", "&Rename", "Đổi &tên"},
    {"qt.fd_delete", "&Delete", "&Xóa"},
    {"qt.fd_hidden", "Show &hidden files", "Hiện file &ẩn"},
    {"qt.fd_new_folder", "&New Folder", "Thư mục &mới"},
    {"qt.fd_recent", "Recent Places", "Nơi vừa dùng"},
    {"qt.fd_replace", "%1 already exists.\nDo you want to replace it?", "%1 đã có.\nThay nó bằng file mới?"},
    {"qt.fd_delete_ask", "Are you sure you want to delete '%1'?", "Chắc chắn xóa '%1'?"},
    {"qt.fs_computer", "Computer", "Máy tính"},
    {"qt.fs_name", "Name", "Tên"},
    {"qt.fs_size", "Size", "Cỡ"},
    {"qt.fs_type", "Type", "Loại"},
    {"qt.fs_modified", "Date Modified", "Ngày sửa"},
    {"qt.fs_drive", "Drive", "Ổ đĩa"},
    {"qt.fs_folder", "Folder", "Thư mục"},
    {"qt.le_undo", "&Undo", "&Hoàn tác"},
    {"qt.le_redo", "&Redo", "&Làm lại"},
    {"qt.le_cut", "Cu&t", "Cắ&t"},
    {"qt.le_copy", "&Copy", "&Copy"},
    {"qt.le_paste", "&Paste", "&Dán"},
    {"qt.le_delete", "Delete", "Xóa"},
    {"qt.le_select_all", "&Select All", "Chọn &tất cả"},

    // --- open ---
    // why a file did not open as a clip (the window shows the file's name above)
    {"open.missing",
     "There is no file at this path: it may have been moved, renamed or deleted. Check the name and the folder, "
     "then open it again.",
     "Không có file nào ở đường dẫn này: có thể file đã bị chuyển, đổi tên hoặc xóa. Hãy kiểm tra tên và thư mục "
     "rồi mở lại."},
    {"open.no_permission",
     "Morvane isn’t allowed to read this file. Check its permissions, or copy it into one of your own folders and "
     "open the copy.",
     "Morvane không được phép đọc file này. Hãy kiểm tra quyền của file, hoặc chép nó vào thư mục của anh rồi mở "
     "bản chép."},
    {"open.not_a_file", "This is a folder or a device, not a video file. Open a video file inside it.",
     "Đây là thư mục hoặc thiết bị, không phải file video. Hãy mở một file video bên trong."},
    {"open.empty",
     "This file is empty (0 bytes): there is no video in it. A download or copy may not have finished; copy it "
     "again and open the new copy.",
     "File này rỗng (0 byte): không có video nào trong đó. Có thể việc tải hoặc chép chưa xong; hãy chép lại rồi "
     "mở bản mới."},
    {"open.not_media",
     "This is not a video file: its contents are in no media format, whatever its name ends with. Open the video "
     "itself.",
     "Đây không phải file video: nội dung của nó không thuộc định dạng media nào, dù tên file có đuôi gì. Hãy mở "
     "chính file video."},
    {"open.no_video",
     "This file has no video track (only sound or other data), so there is nothing to make a GIF from. Open a file "
     "with a picture.",
     "File này không có hình (chỉ có tiếng hoặc dữ liệu khác), nên không có gì để làm GIF. Hãy mở file có hình."},
    {"open.still", "This is a still image, not a video. Morvane makes GIFs from video clips: open a video.",
     "Đây là ảnh tĩnh, không phải video. Morvane làm GIF từ video: hãy mở một đoạn video."},
    {"open.encrypted",
     "The video in this file is encrypted (copy-protected), so its pictures can’t be decoded. Open a copy without "
     "protection.",
     "Video trong file này đã bị mã hóa (chống sao chép) nên không giải mã được hình. Hãy mở bản không bị khóa."},
    {"open.no_decoder",
     "The video in this file is {codec}, a format Morvane can’t decode. Convert it to H.264 or ProRes, then open "
     "the converted file.",
     "Video trong file này là {codec}, định dạng Morvane không giải mã được. Hãy chuyển nó sang H.264 hoặc ProRes "
     "rồi mở file đã chuyển."},
    {"open.undecodable",
     "The video in this file can’t be decoded: the file is damaged or incomplete (a download or copy that didn’t "
     "finish, a broken recording). Try the original, or copy it again.",
     "Không giải mã được video trong file này: file bị hỏng hoặc không đầy đủ (tải hay chép chưa xong, bản ghi bị "
     "lỗi). Hãy thử file gốc, hoặc chép lại."},
    {"open.other", "This file couldn’t be opened.", "Không mở được file này."},
    {"lang.restart_b_clip",
     "The interface switches to {name} once the app reopens. The open clip comes back with its IN and OUT; its "
     "adjustments and the GIFs on the board are not kept.\n\nReopen it now?",
     "Giao diện sẽ chuyển sang {name} sau khi mở lại app. Đoạn video đang mở sẽ mở lại với IN và OUT; phần chỉnh "
     "ảnh và các GIF trên bảng sẽ không còn.\n\nMở lại ngay bây giờ?"},
};

// The rows whose text names a macOS-only place, as Windows names it. They
// stand in for the row of the same key in ROWS on Windows.
constexpr Row ROWS_WINDOWS[] = {
    {"board.drag_tip", "Drag a GIF out to File Explorer or another app", "Kéo GIF ra File Explorer hoặc app khác"},
    {"prefs.reveal", "Show in File Explorer", "Mở trong File Explorer"},
    {"dyn.tile_tip", "{spec} · {size}\nDrag out to File Explorer or another app to get the file",
     "{spec} · {size}\nKéo ra File Explorer hoặc app khác để lấy file"},
    {"refs.reveal", "Show in File Explorer", "Mở trong File Explorer"},
};

// The same rows as a Linux desktop names the place. They stand in for the
// row of the same key in ROWS on Linux.
constexpr Row ROWS_LINUX[] = {
    {"board.drag_tip", "Drag a GIF out to the file manager or another app",
     "Kéo GIF ra trình quản lý file hoặc app khác"},
    {"prefs.reveal", "Show in file manager", "Mở trong trình quản lý file"},
    {"dyn.tile_tip", "{spec} · {size}\nDrag out to the file manager or another app to get the file",
     "{spec} · {size}\nKéo ra trình quản lý file hoặc app khác để lấy file"},
    {"refs.reveal", "Show in file manager", "Mở trong trình quản lý file"},
};

// Scans one table row by row for a key equal to the given text. The comparison is made against a
// std::string_view, so it matches on the characters, not on where they are stored. It returns the
// address of the matching row inside the table passed in, or nullptr when nothing matches, which
// includes an empty span. The first match wins, so a key repeated within one table would hide its
// later copies. A plain scan fits the desktop tables, which hold four rows each; the main table is
// searched through find_row's index instead.
const Row* find_in(std::span<const Row> rows, std::string_view key) {
    // Example: given the Windows table and the key "prefs.reveal", the second row matches and its
    // address is returned. Given "menu.undo", the loop passes all four rows and falls through to
    // the null return.
    for (const Row& r : rows)
        if (r.key == key) return &r;
    // A null result here is not an error. find_row_on reads it as "this desktop keeps the main
    // wording" and goes on to the main table.
    return nullptr;
}

}  // namespace

// Hands out the whole main table as a read-only span over the constant array, with the rows in the
// order they are written. It serves callers that need every key rather than one lookup. The span
// views static storage, so it may be kept for the rest of the run without dangling. It holds only
// the macOS wording: the Windows and Linux replacements are not merged into it, so a caller
// walking it on another desktop must apply T_ON's rows itself.
std::span<const Row> T() { return ROWS; }

// Returns the replacement rows for one desktop, or an empty span when that desktop needs none.
// These tables are partial: they carry only the keys whose text differs from the main table. A
// caller wanting a complete text for some key must therefore fall back to the main table, as
// find_row_on does. Like T's span, the result views a static array and never dangles.
std::span<const Row> T_ON(Desk desk) {
    // All three enumerators handled here are listed, and the macOS case does not return. So both
    // macOS and any Desk value outside these cases reach the empty return after the switch.
    switch (desk) {
        // Each named array converts to a span covering its full length, so the caller sees all
        // four replacement rows.
        case Desk::windows:
            // Windows calls its file browser File Explorer. Its rows replace the Finder wording in
            // the board drag tip, the board tile tip and the two "Show in …" buttons.
            return ROWS_WINDOWS;
        // freedesktop selects the Linux table. That table covers the same four keys as the Windows
        // one.
        case Desk::freedesktop:
            // The Linux rows say "file manager" instead of naming one program, because the file
            // browser differs from one Linux desktop to another.
            return ROWS_LINUX;
        // macOS has no replacement table because the main table is already written in its terms.
        case Desk::macos:
            // Breaking out of the switch, rather than returning ROWS, keeps T_ON's result limited
            // to rows that differ from the main table.
            break;
    }
    // An empty span makes find_in return nullptr without reading any row. That is how a lookup on
    // macOS, or on an unlisted Desk value, goes straight to the main table.
    return {};
}

// Resolves a key for one desktop, trying that desktop's wording first and the main table second.
// Example: "prefs.reveal" gives "Show in File Explorer" on Desk::windows, "Show in file manager"
// on Desk::freedesktop, and the main row "Show in Finder" on Desk::macos. "menu.undo" has no
// replacement anywhere, so all three desktops get the same main row. A key found in neither table
// yields nullptr, so callers must check before reading the row.
const Row* find_row_on(std::string_view key, Desk desk) {
    // The desktop table has to be searched first. Each of its four keys also appears in the main
    // table, so searching the main table first would always succeed there, and the Finder wording
    // would reach Windows and Linux users.
    if (const Row* r = find_in(T_ON(desk), key)) return r;
    // The pointer returned here points into the main table, while the one returned above points
    // into a desktop table. Comparing this function's result with find_row(key) for the same key
    // therefore shows whether the desktop replaced the row: the two differ only when it did.
    return find_row(key);
}

// Looks a key up in the main table only, ignoring any desktop replacement, through a hash index
// from each key to the address of its row. The index costs one pass over the table on the first
// call. Every later call is an average constant-time hash lookup instead of a scan of the whole
// table. After that first call the map is only read, so concurrent lookups share it without
// writing.
const Row* find_row(std::string_view key) {
    // Built once, thread-safely, on first use; read-only afterwards.
    static const std::unordered_map<std::string_view, const Row*> index = [] {
        // The map's keys are string_views over the rows' own key text, which lives in the static
        // table. The views therefore stay valid for as long as the index exists, and no key text
        // is copied into the map.
        std::unordered_map<std::string_view, const Row*> m;
        // emplace leaves an existing entry untouched. If a key were ever written twice, the first
        // row would win here, the same row find_in's scan would pick. Each value is the address of
        // an element of ROWS, never of a desktop table.
        for (const Row& r : ROWS) m.emplace(r.key, &r);
        return m;
    }();
    // The argument is already a string_view, so the lookup hashes and compares the caller's
    // characters directly and builds no std::string.
    auto it = index.find(key);
    // A miss yields nullptr rather than some fallback text, leaving it to the caller to decide
    // what to show for an unknown key. A hit yields the address of a row inside ROWS, which stays
    // valid for the rest of the run.
    return it == index.end() ? nullptr : it->second;
}

}  // namespace morvane::i18n
