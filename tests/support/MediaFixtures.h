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
