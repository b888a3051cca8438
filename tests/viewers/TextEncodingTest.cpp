// The text editor and the encodings of plain text: a file opens in its own
// encoding and is saved back in it byte for byte (mark and line ends
// included), broken bytes and characters the encoding cannot hold are never
// written without asking, NULs go back as NULs, and the encoding menu reads
// the file's bytes again.
#include "TextDocumentScreenTest.h"

#include "components/richtext/TextEncodings.h"
#include "platform/ui/BarButtonItem.h"

#include <QFile>
#include <QStringEncoder>

namespace {

// Holds ’, œ and €, which exist in Windows-1252 and UTF-16 but not in ISO-8859-1, so it is used
// only with encodings that can hold it.
const char *const kFrench = "L’été dernier, nous avons passé trois semaines près de la côte.\nMa sœur s’est baignée "
                            "chaque après-midi ; le vélo coûtait 45 €.\n\nNous reviendrons l’an prochain.\n";
// Uses only characters found in ISO-8859-1, with a straight apostrophe, so its ISO-8859-1 bytes
// are the same as its Windows-1252 bytes.
const char *const kFrenchLatin = "Les enfants jouaient sur la plage jusqu'à la marée.\nLe soir, on dînait dehors : "
                                 "des crêpes et du cidre.\n";
// œ and € exist in ISO-8859-15 but not in ISO-8859-1.
const char *const kLatin9 = "Mon cœur est resté là-bas : le vélo coûtait 45 €.\nLes œufs aussi.\n";
const char *const kJapanese = "先週の日曜日、友達と一緒に京都の古いお寺を見に行きました。\n朝早く出発したので、電車はまだ空"
                              "いていて、窓から富士山がよく見えました。\nお寺の庭には紅葉がたくさんありました。\n";
const char *const kKorean = "지난 주말에 가족과 함께 부산에 있는 바닷가에 다녀왔습니다.\n아침 일찍 기차를 타고 출발해서 "
                            "점심 전에 도착할 수 있었습니다.\n";
const char *const kChinese = "上个星期天，我和几个朋友一起去北京郊外的长城爬山。\n我们早上六点就出发了，路上的车不多，"
                             "天气也非常好。\n";
const char *const kTaiwanese = "上週末我們全家到臺灣南部的小鎮拜訪祖父母。\n火車經過一大片稻田，遠處的山上還有一層薄薄的"
                               "霧。\n";
const char *const kRussian = "Прошлым летом мы всей семьёй ездили на дачу.\nКаждое утро бабушка пекла блины и "
                             "заваривала крепкий чёрный чай.\n";
const char *const kGreek = "Το περασμένο καλοκαίρι πήγαμε διακοπές σε ένα μικρό νησί.\nΚάθε πρωί κατεβαίναμε στο "
                           "λιμάνι.\n";

// Encodes with the codec named by `encoding` and fails the current test without stopping it if any
// character cannot be encoded, so every sample must fit every encoding it is paired with.
QByteArray encoded(const QString &text, const QString &encoding)
{
    QStringEncoder encoder(encoding.toLatin1().constData());
    QByteArray bytes = encoder.encode(text);
    EXPECT_FALSE(encoder.hasError()) << encoding.toStdString();
    return bytes;
}

// Replaces every '\n' with `ending`, for example "a\nb\n" with "\r\n" gives "a\r\nb\r\n"; `text`
// is taken by value, so the caller's string is left as it was.
QString withEnds(QString text, const char *ending)
{
    return text.replace(QLatin1Char('\n'), QLatin1String(ending));
}

} // namespace

class TextEncodingTest : public TextDocumentTest {
protected:
    // Inserts `text` at `position` of the document, as typing there would.
    static void typeAt(TextDocumentViewController *editor, int position, const QString &text)
    {
        QTextCursor cursor(editor->document());
        cursor.setPosition(position);
        cursor.insertText(text);
        // Handing the cursor to the view puts the caret after the insert, as typing would leave
        // it.
        editor->richTextView()->setTextCursor(cursor);
    }
    // Presses the action of the alert over `editor` whose title holds `part`.
    bool press(TextDocumentViewController *editor, const QString &part)
    {
        // With no alert up there is nothing to press; otherwise the first action whose title
        // contains `part` wins, so `part` must pick out a single action.
        AlertController *alert = alertOver(editor);
        if (!alert)
            return false;
        for (platform::AlertAction *action : alert->actions()) {
            if (action->title().contains(part))
                return alert->pressAction(action);
        }
        return false;
    }
    // Chooses `encoding` in the encoding menu, as a person would.
    bool chooseInMenu(TextDocumentViewController *editor, const QString &encoding)
    {
        // The menu must open as an alert titled "Text Encoding"; its actions carry the display
        // name in parentheses, so "(Shift_JIS)" is matched rather than the bare name.
        if (!editor->encodingButton() || !editor->encodingButton()->trigger())
            return false;
        AlertController *sheet = alertOver(editor);
        return sheet && sheet->alertTitle() == QLatin1String("Text Encoding")
               && press(editor, QStringLiteral("(%1)").arg(TextEncodings::displayName(encoding)));
    }
};

TEST_F(TextEncodingTest, EachEncodingOpensAndSavesBackWithOnlyTheEditChanged)
{
    // `mark` puts the encoding's byte order mark before the text; `shown` is what the title adds
    // after the file name, empty for UTF-8.
    struct Case {
        const char *text;
        const char *encoding;
        bool mark;
        const char *ending;
        const char *shown; // in the title
    };
    // The ISO-8859-1 file is expected to be reported as Windows-1252.
    const Case cases[] = {
        {kGreek, "UTF-8", false, "\n", ""},
        {kJapanese, "UTF-8", true, "\r\n", ""},
        {kFrench, "UTF-16LE", true, "\r\n", " (UTF-16LE)"},
        {kKorean, "UTF-16BE", true, "\n", " (UTF-16BE)"},
        {kFrench, "windows-1252", false, "\r\n", " (Windows-1252)"},
        {kFrenchLatin, "ISO-8859-1", false, "\n", " (Windows-1252)"},
        {kLatin9, "ISO-8859-15", false, "\r", " (ISO-8859-15)"},
        {kJapanese, "Shift_JIS", false, "\r\n", " (Shift_JIS)"},
        {kJapanese, "EUC-JP", false, "\n", " (EUC-JP)"},
        {kKorean, "EUC-KR", false, "\r\n", " (EUC-KR)"},
        {kChinese, "GB18030", false, "\r\n", " (GB18030)"},
        {kTaiwanese, "Big5", false, "\n", " (Big5)"},
        {kRussian, "KOI8-R", false, "\n", " (KOI8-R)"},
        {kRussian, "windows-1251", false, "\r\n", " (Windows-1251)"},
    };
    const QString insert = QStringLiteral("[ok]");
    for (const Case &c : cases) {
        // The label is both the file name and the start of the expected title, for example
        // "UTF-16LE-bom.txt" with the title "UTF-16LE-bom (UTF-16LE)".
        const QString label = QString::fromLatin1(c.encoding) + (c.mark ? QStringLiteral("-bom") : QString());
        const QString encoding = QString::fromLatin1(c.encoding);
        const QString text = QString::fromUtf8(c.text);
        const QByteArray mark = c.mark ? TextEncodings::byteOrderMark(encoding) : QByteArray();
        // The file's bytes are the mark, then the text with its line ends swapped, then encoded.
        const QByteArray original = mark + encoded(withEnds(text, c.ending), encoding);
        const QString path = makeFile(label + QStringLiteral(".txt"), original);

        TextDocumentViewController *editor = open(path);
        ASSERT_TRUE(editor) << label.toStdString();
        // Whatever the file's line ends, the document holds '\n' only.
        EXPECT_EQ(editor->document()->toPlainText(), text) << label.toStdString();
        EXPECT_EQ(editor->title(), label + QString::fromLatin1(c.shown)) << label.toStdString();
        ASSERT_TRUE(editor->encodingButton());
        // The encoding button's title ends with the short name of the line ending found in the
        // file.
        EXPECT_TRUE(editor->encodingButton()->title().endsWith(
            TextEncodings::lineEndingShortName(editor->plainTextFormat().lineEnding)));

        // An edit in the middle of the second line; only it differs after the save.
        const int at = int(text.indexOf(QLatin1Char('\n'))) + 5;
        typeAt(editor, at, insert);
        editor->save();
        // After a save that needs no question, the editor is expected to be gone.
        EXPECT_FALSE(editorUp(editor)) << label.toStdString();
        // Byte offset of the insert: the mark plus the encoded bytes of everything before `at`,
        // with the file's line ends. For example, UTF-16LE with a mark and CRLF counts 2 mark
        // bytes plus 2 bytes per UTF-16 unit, each '\n' becoming two units.
        const qsizetype before = mark.size() + encoded(withEnds(text.left(at), c.ending), encoding).size();
        // Splicing the encoded insert into the original bytes means any other change, such as a
        // lost mark or altered line ends, fails the comparison.
        const QByteArray expected = original.left(before) + encoded(insert, encoding) + original.mid(before);
        EXPECT_EQ(TestHome::readFile(path), expected) << label.toStdString();
    }
}

TEST_F(TextEncodingTest, BrokenBytesShowAsMarksAndTheFileIsNotSavedOverWithoutAsking)
{
    // Valid UTF-8 with CRLF ends, holding two bytes that cannot be read as UTF-8: a lone 0xFF and
    // a 0xC0 followed by a space.
    const QByteArray original = QByteArray("Caf\xC3\xA9 na\xC3\xAFve \xFF r\xC3\xA9sum\xC3\xA9\r\nd\xC3\xA9j\xC3\xA0 \xC0 vu\r\n");
    struct Case {
        const char *press;
        bool written;
        bool saveScreen;
    };
    // Cancel leaves the file alone; Save a Copy opens the save screen and leaves the file alone;
    // Save Anyway overwrites it.
    const Case cases[] = {{"Cancel", false, false}, {"Save a Copy", false, true}, {"Save Anyway", true, false}};
    for (const Case &c : cases) {
        // Each answer gets its own file, so earlier cases cannot affect later ones.
        const QString path = makeFile(QStringLiteral("broken/") + QString::fromLatin1(c.press) + QStringLiteral(".txt"),
                                      original);
        TextDocumentViewController *editor = open(path);
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->textEncoding(), QStringLiteral("UTF-8"));
        // Each broken byte shows as U+FFFD (EF BF BD in UTF-8), and the CRLF ends show as '\n'.
        EXPECT_EQ(editor->document()->toPlainText(),
                  QString::fromUtf8("Café naïve \xEF\xBF\xBD résumé\ndéjà \xEF\xBF\xBD vu\n"));
        editor->save();
        AlertController *alert = alertOver(editor);
        ASSERT_TRUE(alert) << c.press;
        // The count of 2 matches the two unreadable bytes.
        EXPECT_TRUE(alert->message().contains(QStringLiteral("2 byte sequences that are not valid UTF-8")))
            << alert->message().toStdString();
        ASSERT_TRUE(alert->pressAction(QString::fromLatin1(c.press)));
        EXPECT_EQ(editor->saveScreen() != nullptr, c.saveScreen) << c.press;
        if (c.written) {
            // Save Anyway writes U+FFFD's UTF-8 bytes where the broken bytes were and keeps CRLF;
            // `continue` skips the cleanup below.
            EXPECT_EQ(TestHome::readFile(path),
                      QByteArray("Caf\xC3\xA9 na\xC3\xAFve \xEF\xBF\xBD r\xC3\xA9sum\xC3\xA9\r\nd\xC3\xA9j\xC3\xA0 "
                                 "\xEF\xBF\xBD vu\r\n"));
            continue;
        }
        EXPECT_EQ(TestHome::readFile(path), original) << c.press;
        // The open save screen is dismissed before the editor is closed.
        if (c.saveScreen)
            editor->saveScreen()->cancel();
        editor->close();
    }
}

TEST_F(TextEncodingTest, NulBytesShowAsMarksAndAreSavedBackAsNul)
{
    // The length is given because the literal holds NULs, which a plain C string would stop at: 4
    // + 2 + 4 + 1 + 1 + 11 = 23 bytes. The lone 0xE9 is not valid UTF-8, yet it is shown as é.
    const QByteArray original("id=7\0\0 caf\xE9\nend of log\n", 23);
    const QString path = makeFile(QStringLiteral("log.txt"), original);
    TextDocumentViewController *editor = open(path);
    ASSERT_TRUE(editor);
    // Each NUL shows as U+2400.
    EXPECT_EQ(editor->document()->toPlainText(), QString::fromUtf8("id=7\u2400\u2400 café\nend of log\n"));
    // "log" first occurs in "end of log", so "the " goes there, making the file 27 bytes.
    typeAt(editor, int(editor->document()->toPlainText().indexOf(QLatin1String("log"))), QStringLiteral("the "));
    editor->save();
    // Both NULs and the single 0xE9 byte come back unchanged.
    EXPECT_EQ(TestHome::readFile(path), QByteArray("id=7\0\0 caf\xE9\nend of the log\n", 27));
}

TEST_F(TextEncodingTest, ChoosingAnotherEncodingReadsTheFileAgain)
{
    const QString text = QString::fromUtf8(kJapanese);
    const QByteArray original = encoded(withEnds(text, "\r\n"), QStringLiteral("Shift_JIS"));
    const QString path = makeFile(QStringLiteral("tabi.txt"), original);
    TextDocumentViewController *editor = open(path);
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->textEncoding(), QStringLiteral("Shift_JIS"));

    // EUC-JP cannot read these bytes: the editor says so first.
    ASSERT_TRUE(chooseInMenu(editor, QStringLiteral("EUC-JP")));
    // The re-read is asynchronous, so the warning may come later, up to 10 seconds here.
    ASSERT_TRUE(waitUntil([&] { return alertOver(editor) != nullptr; }, 10000));
    EXPECT_TRUE(alertOver(editor)->alertTitle().contains(QStringLiteral("Not All EUC-JP")));
    // Show Anyway accepts the text with replacement characters in it.
    ASSERT_TRUE(press(editor, QStringLiteral("Show Anyway")));
    ASSERT_TRUE(waitUntil([&] { return !editor->isLoading(); }, 10000));
    EXPECT_EQ(editor->title(), QStringLiteral("tabi (EUC-JP)"));
    EXPECT_TRUE(editor->document()->toPlainText().contains(QChar::ReplacementCharacter));

    // Back to Shift_JIS: read from the file's bytes, so nothing was lost on
    // the way; read on a worker, Save waiting meanwhile.
    ASSERT_TRUE(chooseInMenu(editor, QStringLiteral("Shift_JIS")));
    // Right after the choice the read is still running, and saving is disabled until it ends.
    EXPECT_TRUE(editor->isLoading());
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !editor->isLoading() && editor->textEncoding() == QLatin1String("Shift_JIS"); },
                          10000));
    // The text is identical to the first read, because the bytes are decoded again rather than the
    // EUC-JP text being converted.
    EXPECT_EQ(editor->document()->toPlainText(), text);
    EXPECT_EQ(editor->title(), QStringLiteral("tabi (Shift_JIS)"));

    // After an edit, reading again asks first; keeping the text converts it.
    typeAt(editor, 0, QStringLiteral("A "));
    // Once the text is edited, switching encodings must ask before throwing the edit away.
    ASSERT_TRUE(chooseInMenu(editor, QStringLiteral("UTF-16LE")));
    ASSERT_TRUE(alertOver(editor));
    EXPECT_TRUE(alertOver(editor)->alertTitle().startsWith(QStringLiteral("Read \"tabi.txt\" Again")));
    // Keep the Text converts the current text, edit included, to UTF-16LE without reading the file
    // again.
    ASSERT_TRUE(press(editor, QStringLiteral("Keep the Text")));
    EXPECT_EQ(editor->textEncoding(), QStringLiteral("UTF-16LE"));
    // And the line ends from their menu.
    editor->showLineEndingMenu();
    ASSERT_TRUE(press(editor, QStringLiteral("(LF)")));
    editor->save();
    // The expected bytes are the UTF-16LE mark FF FE, though the Shift_JIS file had none, followed
    // by LF ends in place of its CRLF.
    EXPECT_EQ(TestHome::readFile(path), QByteArray("\xFF\xFE") + encoded(QStringLiteral("A ") + text,
                                                                         QStringLiteral("UTF-16LE")));
}

TEST_F(TextEncodingTest, TextTheEncodingCannotHoldIsNeverWrittenWithoutAsking)
{
    const QString text = QString::fromUtf8(kRussian);
    const QByteArray original = encoded(withEnds(text, "\r\n"), QStringLiteral("KOI8-R"));
    const QString path = makeFile(QStringLiteral("dacha.txt"), original);
    TextDocumentViewController *editor = open(path);
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->textEncoding(), QStringLiteral("KOI8-R"));
    // € and the em dash are absent from KOI8-R; the rest of the prefix fits, hence two characters.
    typeAt(editor, 0, QString::fromUtf8("Цена 45 € — "));

    // Cancel first, then save again and answer "Save in UTF-8"; both times the question comes
    // before anything is written.
    for (const char *press : {"Cancel", "Save in UTF-8"}) {
        editor->save();
        AlertController *alert = alertOver(editor);
        ASSERT_TRUE(alert) << press;
        EXPECT_EQ(alert->alertTitle(), QStringLiteral("Some Characters Cannot Be Saved in KOI8-R"));
        EXPECT_TRUE(alert->message().contains(QString::fromUtf8("2 characters"))) << alert->message().toStdString();
        // The message lists the characters that do not fit together, in text order.
        EXPECT_TRUE(alert->message().contains(QString::fromUtf8("€—"))) << alert->message().toStdString();
        EXPECT_EQ(TestHome::readFile(path), original) << "nothing written before the answer";
        ASSERT_TRUE(alert->pressAction(QString::fromLatin1(press)));
    }
    // In UTF-8, with the file's CRLF kept.
    EXPECT_FALSE(editorUp(editor));
    // toUtf8 adds no byte order mark, so the file is expected as plain UTF-8 with its CRLF ends.
    EXPECT_EQ(TestHome::readFile(path), withEnds(QString::fromUtf8("Цена 45 € — ") + text, "\r\n").toUtf8());
}
