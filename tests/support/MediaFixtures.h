#pragma once

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

// Media made by the ffmpeg command-line program, for tests that read real
// files. Answers whether ffmpeg ran and wrote `output`.
inline bool runFfmpeg(const QStringList &arguments, QString *log = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    const bool finished = process.waitForFinished(60000);
    if (log)
        *log = QString::fromLocal8Bit(process.readAll());
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A tiny video of coloured stretches, e.g. {{"red", 10.5}, {"blue", 1}}:
// red from 0 to 10.5 s, then blue. One key frame at the start only, so
// reaching a late time means decoding forward.
inline bool makeColourVideo(const QString &output, const QList<QPair<QString, double>> &stretches,
                            const QString &size = QStringLiteral("32x24"), const QStringList &extra = {},
                            QString *log = nullptr)
{
    QStringList args;
    QString filter;
    for (int i = 0; i < stretches.size(); ++i) {
        args << "-f"
             << "lavfi"
             << "-i"
             << QStringLiteral("color=c=%1:s=%2:r=10:d=%3").arg(stretches[i].first, size).arg(stretches[i].second);
        filter += QStringLiteral("[%1:v]").arg(i);
    }
    filter += QStringLiteral("concat=n=%1:v=1[v]").arg(stretches.size());
    args << "-filter_complex" << filter << "-map"
         << "[v]"
         << "-c:v"
         << "mpeg4"
         << "-g"
         << "1000"
         << "-q:v"
         << "2" << extra << output;
    return runFfmpeg(args, log);
}

// A sine tone of `seconds` with title, artist and album tags, encoded by the
// codec the extension implies (mp3, m4a, wav, ...). With `cover`, a small
// picture is embedded as cover art. `extra` goes before the output.
inline bool makeTone(const QString &output, double seconds, const QString &title = {}, const QString &artist = {},
                     const QString &album = {}, bool cover = false, const QStringList &extra = {},
                     QString *log = nullptr)
{
    QStringList args{"-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds)};
    if (cover)
        args << "-f"
             << "lavfi"
             << "-i"
             << "color=c=red:s=16x16:d=1"
             << "-frames:v"
             << "1";
    args << "-map"
         << "0:a";
    if (cover)
        args << "-map"
             << "1:v"
             << "-c:v"
             << "png"
             << "-disposition:v"
             << "attached_pic";
    if (output.endsWith(QLatin1String(".mp3")))
        args << "-c:a"
             << "libmp3lame"
             << "-id3v2_version"
             << "3";
    else if (output.endsWith(QLatin1String(".m4a")))
        args << "-c:a"
             << "aac";
    if (!title.isEmpty())
        args << "-metadata" << QStringLiteral("title=%1").arg(title);
    if (!artist.isEmpty())
        args << "-metadata" << QStringLiteral("artist=%1").arg(artist);
    if (!album.isEmpty())
        args << "-metadata" << QStringLiteral("album=%1").arg(album);
    args << extra << output;
    return runFfmpeg(args, log);
}

// What ffprobe says of a file's first audio stream: "codec_name" and the
// container's "duration" (seconds), or empty values when it cannot read it.
inline QPair<QString, double> probeAudio(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-select_streams", "a:0", "-show_entries", "stream=codec_name:format=duration",
                   "-of", "default=noprint_wrappers=1", path});
    if (!process.waitForFinished(30000))
        return {};
    QString codec;
    double duration = -1;
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("codec_name=")))
            codec = line.mid(11).trimmed();
        else if (line.startsWith(QLatin1String("duration=")))
            duration = line.mid(9).toDouble();
    }
    return {codec, duration};
}

// The mean colour of an image's central quarter.
inline QColor centreColour(const QImage &image)
{
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    const int x0 = img.width() / 4, y0 = img.height() / 4;
    const int x1 = std::max(x0 + 1, img.width() * 3 / 4), y1 = std::max(y0 + 1, img.height() * 3 / 4);
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const QRgb p = img.pixel(x, y);
            r += qRed(p);
            g += qGreen(p);
            b += qBlue(p);
            ++n;
        }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

// The name of the strongest primary in a colour ("red", "green", "blue").
inline QString dominantPrimary(const QColor &c)
{
    if (c.red() > c.green() + 80 && c.red() > c.blue() + 80)
        return QStringLiteral("red");
    if (c.green() > c.red() + 60 && c.green() > c.blue() + 60)
        return QStringLiteral("green");
    if (c.blue() > c.red() + 80 && c.blue() > c.green() + 80)
        return QStringLiteral("blue");
    return QStringLiteral("mixed");
}
