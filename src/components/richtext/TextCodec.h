#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

/*
 * Single- and double-byte code pages as RTF uses them. Windows-1252 is built
 * in (it is RTF's own page, so it must work whatever the Qt build offers);
 * other pages go through Qt's converters when they exist, and through
 * Windows-1252 when not.
 */
class TextCodec {
public:
    // A decoder for a Windows code page number (1252, 1251, 932, 10000 ...).
    explicit TextCodec(int codePage);
    ~TextCodec();
    TextCodec(const TextCodec &) = delete;
    TextCodec &operator=(const TextCodec &) = delete;

    int codePage() const { return m_codePage; }
    // Appends the decoded bytes to `out`.
    void decode(const char *bytes, qsizetype size, QString &out);

    // The Windows-1252 byte of `c`, or -1 when the page has none.
    static int windows1252Byte(QChar c);
    // The code page an RTF font charset number stands for; 0 when it names
    // none (the document's page applies).
    static int codePageOfCharset(int charset);

private:
    int m_codePage;
    struct Converter;
    std::unique_ptr<Converter> m_converter;
};
