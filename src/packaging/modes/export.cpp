// `morvane --export VIDEO -o OUT.gif [options]`: the window's export without
// the window, and `morvane --help`.
//
// The GIF is written to a hidden file beside OUT and renamed over OUT only
// once it is complete, so an existing OUT (replaced with -y) survives a
// failure or an interrupt, and nothing half-written ever carries its name.
#include "common/error.h"
#include "common/file_replace.h"
#include "common/textfmt.h"
#include "media/decoder.h"
#include "media/media.h"
#include "media/rate.h"
#include "media/scan.h"
#include "packaging/modes/interrupt.h"
#include "packaging/modes/modes.h"
#include "render/encoder.h"
#include "render/estimate.h"
#include "render/fit_run.h"
#include "render/grade.h"
#include "render/grade_ranges.h"
#include "render/range.h"
#include "settings/failure_text.h"
#include "settings/i18n.h"
#include "settings/settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

#ifdef Q_OS_WIN
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace morvane::modes {

using i18n::t;

namespace {

constexpr double SPEED_MIN = 0.1;
constexpr double SPEED_MAX = 10.0;
constexpr int SIDE_MIN = 2;
constexpr int SIDE_MAX = 20000;

QString adjust_list() {
    QStringList parts;
    for (const render::GradeRange& f : render::GRADE_RANGES)
        parts << QStringLiteral("%1 %2…%3").arg(QString::fromLatin1(f.field), shown(f.lower), shown(f.upper));
    return parts.join(QStringLiteral(", "));
}

QString default_preset() {
    return render::default_preset_key(settings::get_text("default_preset", QStringLiteral("sd")));
}

// Every switch of the program, the seven diagnostic ones first in their order.
struct Options {
    QCommandLineOption info{QStringLiteral("info"), t("cli.opt_info")};
    QCommandLineOption fetchtest{QStringLiteral("fetchtest"), t("cli.opt_fetchtest")};
    QCommandLineOption dllcheck{QStringLiteral("dllcheck"), t("cli.opt_dllcheck")};
    QCommandLineOption guicheck{QStringLiteral("guicheck"), t("cli.opt_guicheck")};
    QCommandLineOption updatetest{QStringLiteral("updatetest"), t("cli.opt_updatetest")};
    QCommandLineOption updateinstall{QStringLiteral("updateinstall"), t("cli.opt_updateinstall")};
    QCommandLineOption selftest{QStringLiteral("selftest"), t("cli.opt_selftest"), QStringLiteral("VIDEO")};
    QCommandLineOption exp{QStringLiteral("export"), t("cli.opt_export"), QStringLiteral("VIDEO")};
    QCommandLineOption output{
        {QStringLiteral("o"), QStringLiteral("output")}, t("cli.opt_output"), QStringLiteral("OUT.gif")};
    QCommandLineOption in{QStringLiteral("in"), t("cli.opt_in"), QStringLiteral("FRAME")};
    QCommandLineOption out{QStringLiteral("out"), t("cli.opt_out"), QStringLiteral("FRAME")};
    QCommandLineOption from{QStringLiteral("from"), t("cli.opt_from"), QStringLiteral("SECONDS")};
    QCommandLineOption to{QStringLiteral("to"), t("cli.opt_to"), QStringLiteral("SECONDS")};
    QCommandLineOption preset{QStringLiteral("preset"), t("cli.opt_preset", {{"preset", default_preset()}}),
                              QStringLiteral("fhd|hd|sd")};
    QCommandLineOption width{QStringLiteral("width"), t("cli.opt_width"), QStringLiteral("PIXELS")};
    QCommandLineOption height{QStringLiteral("height"), t("cli.opt_height"), QStringLiteral("PIXELS")};
    QCommandLineOption fps{QStringLiteral("fps"), t("cli.opt_fps"), QStringLiteral("RATE")};
    QCommandLineOption quality{QStringLiteral("quality"), t("cli.opt_quality"), QStringLiteral("10-100")};
    QCommandLineOption speed{QStringLiteral("speed"),
                             t("cli.opt_speed", {{"min", shown(SPEED_MIN)}, {"max", shown(SPEED_MAX)}}),
                             QStringLiteral("FACTOR")};
    QCommandLineOption reverse{QStringLiteral("reverse"), t("cli.opt_reverse")};
    QCommandLineOption loop{QStringLiteral("loop"), t("cli.opt_loop"), QStringLiteral("N")};
    QCommandLineOption bounce{QStringLiteral("bounce"), t("cli.opt_bounce")};
    QCommandLineOption estimate{QStringLiteral("estimate"), t("cli.opt_estimate")};
    QCommandLineOption max_size{QStringLiteral("max-size"), t("cli.opt_max_size"), QStringLiteral("SIZE")};
    QCommandLineOption best{QStringLiteral("best"), t("cli.opt_best")};
    QCommandLineOption adjust{QStringLiteral("adjust"), t("cli.opt_adjust", {{"names", adjust_list()}}),
                              QStringLiteral("NAME=VALUE")};
    QCommandLineOption keep_frame{QStringLiteral("keep-frame"), t("cli.opt_keep_frame")};
    QCommandLineOption overwrite{{QStringLiteral("y"), QStringLiteral("overwrite")}, t("cli.opt_overwrite")};
    QCommandLineOption quiet{QStringLiteral("quiet"), t("cli.opt_quiet")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")}, t("cli.opt_help")};

    void add_to(QCommandLineParser& p) const {
        for (const QCommandLineOption* o :
             {&info,       &fetchtest, &dllcheck, &guicheck,  &updatetest, &updateinstall, &selftest, &exp,
              &output,     &in,        &out,      &from,      &to,         &preset,        &width,    &height,
              &fps,        &quality,   &speed,    &reverse,   &loop,       &bounce,        &best,     &adjust,
              &keep_frame, &estimate,  &max_size, &overwrite, &quiet,      &help})
            p.addOption(*o);
    }
};

QString help_text(const Options& o) {
    QCommandLineParser p;
    p.setApplicationDescription(t("cli.help_intro"));
    o.add_to(p);
    p.addPositionalArgument(QStringLiteral("VIDEO"), t("cli.arg_video"), QStringLiteral("[VIDEO]"));
    // helpText() names the program from the application object, if any.
    QString text = p.helpText();
    const QString usage =
        QStringLiteral("morvane [options] [VIDEO]\n       morvane --export VIDEO -o OUT.gif [options]");
    const qsizetype end = text.indexOf(u'\n');
    return t("cli.usage") + QStringLiteral(" ") + usage + text.mid(end);
}

// A refusal: its text goes to standard error and the command ends with 2.
struct Refusal {
    QString text;
};

double number(const QString& option, const QString& value) {
    const std::optional<double> v = read_number(value);
    if (!v) throw Refusal{t("cli.bad_number", {{"option", option}, {"value", value}})};
    return *v;
}

long long whole(const QString& option, const QString& value) {
    bool ok = false;
    const long long v = QLocale::c().toLongLong(value.trimmed(), &ok);
    if (!ok) throw Refusal{t("cli.bad_whole", {{"option", option}, {"value", value}})};
    return v;
}

void within(const QString& option, double v, double lo, double hi, const QString& value) {
    if (v < lo || v > hi)
        throw Refusal{
            t("cli.out_of_range", {{"option", option}, {"min", shown(lo)}, {"max", shown(hi)}, {"value", value}})};
}

render::Grade parse_adjustments(const QStringList& items) {
    render::Grade g;
    for (const QString& item : items) {
        const qsizetype eq = item.indexOf(u'=');
        const QString name = eq < 0 ? item.trimmed() : item.left(eq).trimmed();
        const QByteArray latin = name.toLatin1();
        const render::GradeRange* field =
            render::grade_range(std::string_view(latin.constData(), size_t(latin.size())));
        if (!field || eq < 0) throw Refusal{t("cli.bad_adjust", {{"value", item}, {"list", adjust_list()}})};
        const QString value = item.mid(eq + 1);
        const std::optional<double> v = read_number(value);
        if (!v || *v < field->lower || *v > field->upper)
            throw Refusal{t("cli.adjust_range", {{"name", name},
                                                 {"min", shown(field->lower)},
                                                 {"max", shown(field->upper)},
                                                 {"value", value},
                                                 {"list", adjust_list()}})};
        g.set(name, *v);
    }
    return g;
}

// The one-line progress display on a terminal.
class Progress {
public:
    Progress(std::FILE* err, bool on) : _err(err), _on(on) {}
    void stage(const QString& key) {
        _stage = t(key.toStdString());
        _writing = true;
        show(_pct);
    }
    // After its stage begins the job reports once per GIF frame written,
    // below 100: 100 comes only with the finished file.
    void percent(int pct) {
        if (_writing && pct < 100) ++_frames;
        show(pct);
    }
    int frames() const { return _frames; }
    void clear() {
        if (_on && _shown) std::fputs("\r\033[K", _err), std::fflush(_err);
        _shown = false;
    }

private:
    void show(int pct) {
        _pct = pct;
        if (!_on) return;
        const QString line = _writing ? t("cli.progress_frames", {{"stage", _stage}, {"pct", pct}, {"frames", _frames}})
                                      : t("cli.progress", {{"stage", _stage}, {"pct", pct}});
        if (line == _last) return;
        _last = line;
        const QByteArray b = ("\r\033[K" + line).toUtf8();
        std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), _err);
        std::fflush(_err);
        _shown = true;
    }
    std::FILE* _err;
    bool _on;
    QString _stage = t("msg.reading");
    bool _writing = false;
    int _pct = 0;
    int _frames = 0;
    QString _last;
    bool _shown = false;
};

struct Request {
    QString video;
    QString dst;
    bool overwrite = false;
    bool quiet = false;
    int in = 0;
    int out = 0;
    render::Settings st;
    render::Grade grade;
    double start = 0;
    double duration = 0;
    bool estimate = false;           // print the estimate, write nothing
    std::optional<long long> limit;  // --max-size, bytes
    QString limit_text;              // --max-size as typed
};

// Reads and checks everything before any work starts.
Request prepare(const QCommandLineParser& p, const Options& o) {
    Request j;
    if (!p.positionalArguments().isEmpty())
        throw Refusal{t("cli.extra_argument", {{"arg", p.positionalArguments().first()}})};
    j.video = p.value(o.exp);
    if (j.video.isEmpty()) throw Refusal{t("cli.no_video")};
    j.estimate = p.isSet(o.estimate);
    j.dst = p.value(o.output);
    if (j.dst.isEmpty() && !j.estimate) throw Refusal{t("cli.no_output")};
    j.overwrite = p.isSet(o.overwrite);
    j.quiet = p.isSet(o.quiet);
    if (p.isSet(o.in) && p.isSet(o.from))
        throw Refusal{t("cli.range_twice", {{"a", QStringLiteral("--in")}, {"b", QStringLiteral("--from")}})};
    if (p.isSet(o.out) && p.isSet(o.to))
        throw Refusal{t("cli.range_twice", {{"a", QStringLiteral("--out")}, {"b", QStringLiteral("--to")}})};

    // The look, checked before the video is opened.
    const QString preset_key = p.isSet(o.preset) ? p.value(o.preset).trimmed().toLower() : default_preset();
    const auto preset_it = std::find_if(render::PRESETS().begin(), render::PRESETS().end(),
                                        [&](const render::Preset& pr) { return pr.key == preset_key; });
    if (preset_it == render::PRESETS().end()) throw Refusal{t("cli.bad_preset", {{"value", p.value(o.preset)}})};
    std::optional<int> width, height;
    if (p.isSet(o.width)) {
        const long long w = whole(QStringLiteral("--width"), p.value(o.width));
        within(QStringLiteral("--width"), double(w), SIDE_MIN, SIDE_MAX, p.value(o.width));
        width = int(w);
    }
    if (p.isSet(o.height)) {
        const long long h = whole(QStringLiteral("--height"), p.value(o.height));
        within(QStringLiteral("--height"), double(h), SIDE_MIN, SIDE_MAX, p.value(o.height));
        height = int(h);
    }
    std::optional<double> fps, speed;
    std::optional<int> quality;
    if (p.isSet(o.fps)) {
        const double f = number(QStringLiteral("--fps"), p.value(o.fps));
        within(QStringLiteral("--fps"), f, 1, 1000, p.value(o.fps));
        fps = render::FPS_STEPS[static_cast<size_t>(render::nearest_fps_index(f))];
    }
    if (p.isSet(o.quality)) {
        const long long q = whole(QStringLiteral("--quality"), p.value(o.quality));
        within(QStringLiteral("--quality"), double(q), 10, 100, p.value(o.quality));
        quality = int(q);
    }
    if (p.isSet(o.speed)) {
        speed = number(QStringLiteral("--speed"), p.value(o.speed));
        within(QStringLiteral("--speed"), *speed, SPEED_MIN, SPEED_MAX, p.value(o.speed));
    }
    std::optional<int> loop;
    if (p.isSet(o.loop)) {
        const long long n = whole(QStringLiteral("--loop"), p.value(o.loop));
        within(QStringLiteral("--loop"), double(n), 0, 65535, p.value(o.loop));
        loop = int(n);
    }
    if (p.isSet(o.max_size)) {
        j.limit = render::parse_size_limit(p.value(o.max_size));
        if (!j.limit) throw Refusal{t("cli.bad_size", {{"value", p.value(o.max_size)}})};
        j.limit_text = p.value(o.max_size).trimmed();
    }
    j.grade = parse_adjustments(p.values(o.adjust));
    // A crop trims the GIF to its window, as the window does by default.
    j.grade.trim_to_crop = !p.isSet(o.keep_frame);
    std::optional<long long> in_frame, out_frame;
    std::optional<double> from, to;
    if (p.isSet(o.in)) in_frame = whole(QStringLiteral("--in"), p.value(o.in));
    if (p.isSet(o.out)) out_frame = whole(QStringLiteral("--out"), p.value(o.out));
    if (p.isSet(o.from)) from = number(QStringLiteral("--from"), p.value(o.from));
    if (p.isSet(o.to)) to = number(QStringLiteral("--to"), p.value(o.to));
    for (auto [name, v] : {std::pair{"--in", in_frame}, std::pair{"--out", out_frame}})
        if (v && *v < 0) throw Refusal{t("cli.negative", {{"option", name}})};
    for (auto [name, v] : {std::pair{"--from", from}, std::pair{"--to", to}})
        if (v && *v < 0) throw Refusal{t("cli.negative", {{"option", name}})};

    // The destination, before any work: never touched without -y, never the
    // video itself. An estimate writes nothing and needs none.
    if (!j.estimate) {
        const QFileInfo dst(j.dst);
        if (dst.isDir()) throw Refusal{t("cli.is_dir", {{"path", j.dst}})};
        if (dst.exists() || dst.isSymLink()) {
            if (!j.overwrite) throw Refusal{t("cli.exists", {{"path", j.dst}})};
            if (QFileInfo(j.video).exists() && dst.canonicalFilePath() == QFileInfo(j.video).canonicalFilePath())
                throw Refusal{t("cli.same_file", {{"path", j.dst}})};
        }
        const QFileInfo folder(dst.absolutePath());
        if (!folder.isDir() || !folder.isWritable())
            throw Refusal{t("cli.cannot_write", {{"folder", QDir::toNativeSeparators(folder.filePath())}})};
    }

    // The video, opened once: its description, its clock and as much of its
    // frame table as the range needs. A range in seconds reads the table only
    // around it (the container's index finds it); frame numbers count from
    // the clip's first frame, so the table is read from the start through
    // OUT; without a range, or with frame numbers and seconds mixed, the
    // whole table.
    const bool by_frame = in_frame || out_frame;
    const bool by_time = from || to;
    auto scan = [&](bool whole) {
        if (whole || (!by_frame && !by_time) || (by_frame && by_time) || (in_frame && !out_frame))
            return media::scan_whole(j.video);
        if (by_frame) return media::scan_to_frame(j.video, std::max(in_frame.value_or(0), *out_frame));
        return media::scan_around(j.video, from.value_or(0.0), to.value_or(std::numeric_limits<double>::infinity()));
    };
    media::ClipScan clip;
    try {
        clip = scan(false);
        // A file that shows no picture is refused here, as the window refuses it.
        media::check_first_picture(j.video);
    } catch (const Error& e) {
        throw Refusal{t("cli.open_failed", {{"path", j.video}, {"err", i18n::open_failure_line(e)}})};
    }
    long long in = 0, out = 0;
    std::optional<render::StreamClock> clock;
    const media::FrameTable* table = nullptr;
    media::MediaInfo info;
    // IN and OUT on `clip`'s table; answers whether they make a range there.
    auto settle = [&] {
        info = clip.info;
        table = &clip.table;
        // The clip's true rate: a container may state one its time stamps contradict.
        media::settle_fps(info, *table);
        clock.reset();
        if (info.time_base_num > 0 && info.time_base_den > 0)
            clock = render::StreamClock{info.time_base_num, info.time_base_den, clip.clock_zero};
        const int count = media::frame_count(info, *table);
        in = 0;
        out = count - 1;
        if (in_frame) in = *in_frame;
        if (from) in = render::frame_at(*table, clock, *from, info.fps);
        if (out_frame) out = *out_frame;
        if (to) out = std::min<long long>(count - 1, render::frame_at(*table, clock, *to, info.fps, true));
        return in <= out && in < count && out < count;
    };
    // A range that does not fit is said in the clip's own frame numbers: the
    // whole table for the message (a rare path).
    if (!settle() && !(clip.from_start && clip.to_end)) {
        clip = scan(true);
        settle();
    }
    const int count = media::frame_count(info, *table);
    if (in > out) throw Refusal{t("cli.range_empty", {{"in", in}, {"out", out}})};
    if (in >= count || out >= count)
        throw Refusal{t("cli.frame_range", {{"in", in}, {"out", out}, {"count", count}, {"last", count - 1}})};
    j.in = int(in);
    j.out = int(out);
    const render::RenderRange r = render::render_range(*table, clock, j.in, j.out, info.fps);
    j.start = r.start;
    j.duration = r.duration;

    // Size: the preset's, or a typed side with the other following the
    // picture's shape, as the size chooser does; the picture is the video's
    // display frame, or its crop when the GIF is trimmed to it.
    const auto [pic_w, pic_h] = j.grade.picture_size(info.width, info.height);
    j.st = preset_it->settings(pic_w, pic_h);
    const double ar = pic_w > 0 && pic_h > 0 ? double(pic_w) / pic_h : 16.0 / 9.0;
    if (width && height) {
        j.st.width = render::even(*width);
        j.st.height = render::even(*height);
    } else if (width) {
        j.st.width = render::even(*width);
        j.st.height = render::even(*width / ar);
    } else if (height) {
        j.st.height = render::even(*height);
        j.st.width = render::even(*height * ar);
    }
    if (fps) j.st.fps = *fps;
    if (quality) j.st.quality = *quality;
    if (speed) j.st.speed = *speed;
    j.st.reverse = p.isSet(o.reverse);
    if (loop) j.st.loop = *loop;
    j.st.bounce = p.isSet(o.bounce);
    j.st.best = p.isSet(o.best);
    return j;
}

// A render's failure, said with what it means for the user; answers 2.
int say_failure(const Request& j, std::FILE* err, const QString& failure) {
    const i18n::FailureContext where{QDir::toNativeSeparators(QFileInfo(j.dst).absolutePath()),
                                     j.st.estimate_bytes(j.duration)};
    say(err, i18n::failure_headline(failure, where) + QStringLiteral(" ") + failure);
    return 2;
}

// A cancelled command; answers its exit code.
int say_cancelled(std::FILE* err, const Interrupts& interrupts) {
    say(err, t("msg.cancelled"));
    return interrupts.interrupted() ? interrupts.exit_code() : 130;
}

// The complete GIF `part` into place: a replaced OUT only now, and never one
// that appeared meanwhile without -y. Answers false (with its message said).
bool place(const Request& j, const QString& part, std::FILE* err) {
    if (!j.overwrite && QFileInfo::exists(j.dst)) {
        QFile::remove(part);
        say(err, t("cli.exists", {{"path", j.dst}}));
        return false;
    }
    if (const QString rename_error = put_in_place(part, j.dst); !rename_error.isEmpty()) {
        say(err, t("msg.export_failed") + QStringLiteral(" FileError: ") + rename_error);
        return false;
    }
    return true;
}

// --estimate: the size measured on a sample of the range; nothing is written.
int run_estimate(const Request& j, std::FILE* out, std::FILE* err, Interrupts& interrupts) {
    render::RenderStop stop;
    interrupts.on_signal([&stop] { stop.cancel(); });
    const render::SizeEstimate e = render::estimate_size({j.video, j.start, j.duration, j.st, j.grade}, stop);
    interrupts.on_signal({});
    if (interrupts.interrupted() || e.end == render::RenderOutcome::End::cancelled)
        return say_cancelled(err, interrupts);
    if (!e.ok()) return say_failure(j, err, e.failure);
    const render::ExportThread shape(j.video, QString(), j.start, j.duration, j.st, j.grade);
    say(out, t(e.exact ? "cli.estimate_exact" : "cli.estimate", {{"size", human_size(e.bytes)},
                                                                 {"w", shape.out_width()},
                                                                 {"h", shape.out_height()},
                                                                 {"fps", shown(j.st.fps)},
                                                                 {"frames", e.frames}}));
    return 0;
}

// --max-size: the fit search (render/fit_run.h) below the asked settings;
// only a GIF under the limit is put in place.
int run_fit(const Request& j, std::FILE* out, std::FILE* err, Interrupts& interrupts) {
    const QString part = part_beside(j.dst, QString::number(QCoreApplication::applicationPid()));
    render::RenderStop stop;
    interrupts.on_signal([&stop] { stop.cancel(); });
    const render::FitRun r = render::fit_export({j.video, j.start, j.duration, j.st, j.grade}, part, *j.limit, stop);
    interrupts.on_signal({});
    if (interrupts.interrupted() || r.outcome == render::FitOutcome::cancelled) {
        QFile::remove(part);
        return say_cancelled(err, interrupts);
    }
    if (r.failed) return say_failure(j, err, r.failure);
    if (r.outcome == render::FitOutcome::cannot_fit) {
        const render::ExportThread shape(j.video, QString(), j.start, j.duration, r.least, j.grade);
        say(err, t("cli.cannot_fit",
                   {{"limit", j.limit_text},
                    {"settings", render::fit_settings_text(r.least, shape.out_width(), shape.out_height())},
                    {"size", human_size(r.bytes)}}));
        return 2;
    }
    if (!place(j, part, err)) return 2;
    say(out, t("cli.done_fit", {{"path", j.dst},
                                {"w", r.width},
                                {"h", r.height},
                                {"fps", shown(r.chosen.fps)},
                                {"q", r.chosen.quality},
                                {"frames", r.frames},
                                {"size", human_size(QFileInfo(j.dst).size())},
                                {"limit", j.limit_text}}));
    return 0;
}

int run_export(const Request& j, std::FILE* out, std::FILE* err, Interrupts& interrupts) {
    // The job writes and completes the GIF under a hidden name beside OUT; it
    // goes over OUT only below, once the no-overwrite rule has been checked again.
    const QString part = part_beside(j.dst, QString::number(QCoreApplication::applicationPid()));
    auto job = std::make_shared<render::ExportThread>(j.video, part, j.start, j.duration, j.st, j.grade);
    Progress progress(err, !j.quiet && isatty(fileno(err)));
    QString failure;
    bool done = false;
    QObject::connect(job.get(), &render::ExportThread::progress, [&](int pct) { progress.percent(pct); });
    QObject::connect(job.get(), &render::ExportThread::stage, [&](const QString& key) { progress.stage(key); });
    QObject::connect(job.get(), &render::ExportThread::done, [&](const QString&, qint64) { done = true; });
    QObject::connect(job.get(), &render::ExportThread::failed, [&](const QString& text) {
        if (failure.isEmpty()) failure = text;
    });
    interrupts.on_signal([job] { job->cancel(); });
    if (!interrupts.interrupted()) job->run();
    interrupts.on_signal({});
    progress.clear();

    if (interrupts.interrupted() || (!done && failure.isEmpty())) {
        QFile::remove(part);  // the job removed it already; this covers a signal after its end
        say(err, t("msg.cancelled"));
        return interrupts.interrupted() ? interrupts.exit_code() : 130;
    }
    if (!done) return say_failure(j, err, failure);
    if (!place(j, part, err)) return 2;
    say(out, t("cli.done", {{"path", j.dst},
                            {"w", job->out_width()},
                            {"h", job->out_height()},
                            {"fps", shown(j.st.fps)},
                            {"frames", progress.frames()},
                            {"size", human_size(QFileInfo(j.dst).size())}}));
    return 0;
}

}  // namespace

int help(std::FILE* out) {
    const Options o;
    const QByteArray b = help_text(o).toUtf8();
    std::fwrite(b.constData(), 1, static_cast<size_t>(b.size()), out);
    std::fflush(out);
    return 0;
}

int export_gif(const QStringList& args, std::FILE* out, std::FILE* err) {
    Interrupts interrupts;  // from the very start: a Ctrl+C while probing still ends cleanly
    const Options o;
    QCommandLineParser p;
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    o.add_to(p);
    if (!p.parse(QStringList{QStringLiteral("morvane")} + args)) {
        const QStringList unknown = p.unknownOptionNames();
        const QString last = args.isEmpty() ? QString() : args.last();
        if (!unknown.isEmpty())
            say(err, t("cli.unknown_option", {{"name", unknown.first()}}));
        else if (last == QStringLiteral("--export"))  // its VIDEO is missing
            say(err, t("cli.no_video"));
        else if (last == QStringLiteral("-o") || last == QStringLiteral("--output"))
            say(err, t("cli.no_output"));
        else
            say(err, t("cli.bad_command", {{"err", p.errorText()}}));
        return 2;
    }
    if (p.isSet(o.help)) return help(out);
    try {
        const Request j = prepare(p, o);
        if (interrupts.interrupted()) {
            say(err, t("msg.cancelled"));
            return interrupts.exit_code();
        }
        if (j.estimate) return run_estimate(j, out, err, interrupts);
        if (j.limit) return run_fit(j, out, err, interrupts);
        return run_export(j, out, err, interrupts);
    } catch (const Refusal& r) {
        if (interrupts.interrupted()) {
            say(err, t("msg.cancelled"));
            return interrupts.exit_code();
        }
        say(err, r.text);
        return 2;
    }
}

}  // namespace morvane::modes
