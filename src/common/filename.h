#pragma once
// File names at the boundary with the operating system.
//
// On Linux a file name is a string of bytes that need not be valid UTF-8 (a
// name written by an old Latin-1 system, a camera's card). QString cannot hold
// such bytes, and Qt's own conversion replaces them, so the file can no longer
// be opened. Names that come from the system as bytes (the command line) are
// decoded with decode_name, which keeps each byte that is not part of valid
// UTF-8 as one lone surrogate (U+DC80 + byte − 0x80); encode_name turns them
// back into the same bytes. Valid names convert exactly as QFile does.
// On Windows names are UTF-16 and both functions are plain UTF-8 conversions
// (FFmpeg's file protocol takes UTF-8 there).
#include <QByteArray>
#include <QString>
#include <cstdint>

namespace morvane {

QString decode_name(const QByteArray& bytes);
QByteArray encode_name(const QString& name);

// What a path names, read without opening it (a named pipe blocks in open).
enum class FileKind { Missing, Regular, Directory, Other };
struct FileStat {
    FileKind kind = FileKind::Missing;
    std::int64_t size = 0;  // bytes; 0 unless Regular
    int error = 0;          // errno of a failed look-up (ENOENT, EACCES, ...)
};
FileStat stat_file(const QString& path);

// The suggested name of a saved still: "{stem}_{timecode}_f{frame}.png",
// the timecode's ":" and ";" (and any "/" or "\\") made "-", the frame
// number zero-padded to as many digits as `last_frame` has, so that two
// frames of the same second get two names and the names of one clip sort in
// frame order (holiday_00-01-12_f0302.png).
QString still_name(const QString& stem, const QString& timecode, int frame, int last_frame);

}  // namespace morvane
