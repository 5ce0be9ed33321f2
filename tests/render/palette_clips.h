#pragma once
// The clips both palette tests hold the library's filters to: real media of
// every codec the export meets and generated content (smooth gradients,
// noise, a still picture with a small moving box), each through the chain of
// filters that makes the export's RGB32 frames.
#include "fixtures/fixtures.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace palette_clips {

struct ClipCase {
    const char* name;
    std::function<QString()> path;
    QString filters;  // applied before the conversion to RGB32
    int max_frames;
};

inline QString generated_clip(const char* name, const QString& source, const QStringList& encode) {
    return fixtures::generated(
        QString::fromLatin1(name),
        QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source} + encode);
}

inline const QStringList H264_BFRAMES = {QStringLiteral("-c:v"),     QStringLiteral("libx264"), QStringLiteral("-bf"),
                                         QStringLiteral("3"),        QStringLiteral("-g"),      QStringLiteral("15"),
                                         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")};
inline const QStringList LOSSLESS = {QStringLiteral("-c:v"), QStringLiteral("ffv1")};

inline const ClipCase CLIPS[] = {
    {"h264_bframes_half", [] { return fixtures::media(QStringLiteral("h264_1080x720_30f.mp4")); },
     QStringLiteral("scale=540:360:flags=lanczos"), 30},
    {"h264_hd_rate", [] { return fixtures::media(QStringLiteral("h264_1080x720_30f.mp4")); },
     QStringLiteral("fps=12.5,scale=1080:720:flags=lanczos"), 30},
    {"h264_speed_reverse", [] { return fixtures::media(QStringLiteral("h264_1080x720_30f.mp4")); },
     QStringLiteral("setpts=PTS/1.5,fps=25,scale=428:284:flags=lanczos,reverse"), 30},
    {"av1", [] { return fixtures::media(QStringLiteral("av1_1080x720.mp4")); },
     QStringLiteral("scale=360:240:flags=lanczos"), 30},
    {"vp9_odd_size", [] { return fixtures::media(QStringLiteral("vp9_161x121_odd.webm")); }, QStringLiteral("null"),
     40},
    {"mpeg4_avi", [] { return fixtures::media(QStringLiteral("mpeg4_960x400.avi")); },
     QStringLiteral("scale=480:200:flags=lanczos"), 48},
    {"hevc_ts_odd_width", [] { return fixtures::media(QStringLiteral("hevc_854x480_offset_start.ts")); },
     QStringLiteral("scale=427:240:flags=lanczos"), 30},
    {"testsrc_bframes", [] { return fixtures::h264_bframes_gop12(); }, QStringLiteral("null"), 50},
    {"gradients",
     [] {
         return generated_clip("palette_gradients.mp4", QStringLiteral("gradients=s=256x144:d=2:speed=0.05:n=5:seed=7"),
                               H264_BFRAMES);
     },
     QStringLiteral("scale=255:143:flags=lanczos"), 50},
    {"noise",
     [] {
         return generated_clip("palette_noise.mkv", QStringLiteral("testsrc2=s=250x142:d=1,noise=alls=60:allf=t+u"),
                               LOSSLESS);
     },
     QStringLiteral("null"), 25},
    // A still background with a small moving box, each frame shown twice:
    // the difference rectangle shrinks to the box, and to a single pixel for
    // a repeated frame.
    {"still_with_box_repeated",
     [] {
         return generated_clip(
             "palette_box.mkv",
             QStringLiteral("gradients=s=192x108:d=1:speed=0.00001:seed=3[bg];color=c=red:s=14x10:d=1[fg];"
                            "[bg][fg]overlay=x='20+t*90':y='30+t*40'"),
             LOSSLESS);
     },
     QStringLiteral("fps=50"), 50},
};

}  // namespace palette_clips
