#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextDocument>
#include <QTimer>

/*
 * Puts a long plain text into a document a slice at a time, a few
 * milliseconds of the main thread per turn of the event loop, so that a text
 * of hundreds of thousands of lines opens at once, its first lines shown while
 * the rest goes in, and the window keeps taking keys, scrolls and Close.
 * Putting the text in at one go (or handing a plain-text editor a finished
 * document, which then visits every line) holds the main thread for a time
 * that grows with the text.
 *
 * The text is appended at the end; undo is off meanwhile (what is typed while
 * the text goes in cannot be undone). finished() comes once all of it is in;
 * the feeder stops by itself when the document goes.
 */
class PlainTextFeeder : public QObject {
    Q_OBJECT
public:
    // Texts up to this many characters go in at once.
    static constexpr qsizetype AtOnceCharacters = 64 * 1024;
    // The main thread's time per slice.
    static constexpr int SliceMs = 15;

    PlainTextFeeder(QTextDocument *document, QString text, QObject *parent = nullptr);

    void start();
    bool isFinished() const { return m_position >= m_text.size(); }
    // The share of the text that is in, 0 to 1.
    double progress() const;

Q_SIGNALS:
    void finished();

private:
    void feed();

    QPointer<QTextDocument> m_document;
    QString m_text;
    qsizetype m_position = 0;
    bool m_undoWasOn = true;
    QTimer m_timer;
};
