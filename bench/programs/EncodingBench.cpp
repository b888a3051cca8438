// The program behind bench/text-encoding. Modes:
//   generate DIR COUNT   writes COUNT text files to DIR, in turn in each of
//                        the ten encodings of EncodingSamples.h: one to five
//                        paragraphs of two to six sentences of the
//                        encoding's language, every fifth file with CRLF
//                        line ends. Beside each, DIR/expected/NAME holds the
//                        same text in UTF-8, and DIR/encodings.tsv names the
//                        encoding each was written in.
//   detect FILE...       opens each file as the text editor does (reads it,
//                        detects its encoding and decodes it) and prints
//                        "FILE: ENCODING", or "FILE: error" when it refused.
#include "EncodingSamples.h"

#include "components/richtext/PlainTextDecoder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringEncoder>

#include <cstdio>

namespace {

QString textOf(const samples::Language &language, QRandomGenerator &random, bool crlf)
{
    QString text;
    const int paragraphs = 1 + int(random.bounded(5));
    for (int p = 0; p < paragraphs; ++p) {
        const int sentences = 2 + int(random.bounded(5));
        for (int s = 0; s < sentences; ++s) {
            if (s)
                text += QLatin1Char(' ');
            text += QString::fromUtf8(language.sentences[random.bounded(int(language.sentences.size()))]);
        }
        text += crlf ? QStringLiteral("\r\n\r\n") : QStringLiteral("\n\n");
    }
    return text;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int generate(const QString &dir, int count)
{
    QDir().mkpath(dir + QStringLiteral("/expected"));
    QRandomGenerator random(2024);
    QByteArray key;
    for (int i = 0; i < count; ++i) {
        const samples::Language &language = *samples::kLanguages[std::size_t(i) % samples::kLanguages.size()];
        const QString text = textOf(language, random, i % 5 == 4);
        QStringEncoder encoder(language.encoding);
        QByteArray bytes = encoder.encode(text);
        if (encoder.hasError()) {
            std::fprintf(stderr, "%s cannot write sample %d\n", language.encoding, i);
            return 1;
        }
        if (language.byteOrderMark)
            bytes.prepend("\xFF\xFE");
        const QString name = QStringLiteral("%1.txt").arg(i, 4, 10, QLatin1Char('0'));
        if (!writeFile(dir + QLatin1Char('/') + name, bytes)
            || !writeFile(dir + QStringLiteral("/expected/") + name, text.toUtf8()))
            return 1;
        key += name.toUtf8() + '\t' + language.encoding + '\n';
    }
    return writeFile(dir + QStringLiteral("/encodings.tsv"), key) ? 0 : 1;
}

int detect(const QStringList &paths)
{
    QByteArray out;
    for (const QString &path : paths) {
        QFile file(path);
        DecodedText decoded;
        if (file.open(QIODevice::ReadOnly))
            decoded = PlainTextDecoder::decode(file.readAll());
        out += QFile::encodeName(path) + ": "
               + (decoded.ok ? decoded.format.encoding.toLatin1() : QByteArray("error")) + '\n';
    }
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("generate"))
        return generate(args[2], args[3].toInt());
    if (args.size() >= 3 && args[1] == QLatin1String("detect"))
        return detect(args.mid(2));
    std::fprintf(stderr, "usage: %s generate DIR COUNT | detect FILE...\n", argv[0]);
    return 2;
}
