// Spelling: misspelled words are underlined in the layout only, so the saved
// text carries no trace of them.
#include "components/richtext/RichTextView.h"
#include "components/richtext/RtfWriter.h"
#include "components/richtext/SpellChecker.h"

#include <QCoreApplication>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// The words of the first paragraph the layout underlines as misspelled.
QStringList underlined(const QTextDocument &doc)
{
    // Reads the layout's extra formats rather than the block's character formats, which are what
    // the writer saves.
    QStringList out;
    const QTextBlock block = doc.begin();
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        // Only ranges styled with SpellCheckUnderline count; other layout formats are skipped.
        if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
            out << block.text().mid(range.start, range.length);
    }
    return out;
}

std::shared_ptr<SpellChecker> english()
{
    // forLanguage returns null when no dictionary for the language is available, which the tests
    // turn into a skip.
    return SpellChecker::forLanguage(QStringLiteral("en_US"));
}

} // namespace

TEST(SpellCheckerTest, MisspelledWordsAreUnderlinedButNotSaved)
{
    const std::shared_ptr<SpellChecker> checker = english();
    if (!checker)
        GTEST_SKIP() << "no en_US dictionary (scripts/setup installs hunspell-en-us)";
    EXPECT_TRUE(checker->isCorrect(QStringLiteral("receive")));
    EXPECT_FALSE(checker->isCorrect(QStringLiteral("recieve")));
    EXPECT_TRUE(checker->suggestions(QStringLiteral("recieve")).contains(QStringLiteral("receive")));
    // A checker is shared by the editors of one language.
    EXPECT_EQ(english(), checker);

    RichTextView view;
    view.setSpellChecker(checker);
    view.textView()->setPlainText(QStringLiteral("We recieve the pacakge on 3rd May, don't we?"));
    // Processing events lets any checking that waits for the event loop run before the layout is
    // read.
    QCoreApplication::processEvents();
    // '3rd' and the contraction 'don't' are not flagged; only the two misspelled words are.
    EXPECT_EQ(underlined(*view.document()), (QStringList{QStringLiteral("recieve"), QStringLiteral("pacakge")}));
    const QByteArray rtf = RtfWriter::write(*view.document());
    // The written RTF has no underline control word, so the spelling marks stay out of the file.
    EXPECT_FALSE(rtf.contains("\\ul")) << rtf.toStdString();

    // Fixing the word takes its line away.
    QTextCursor fix = view.document()->find(QStringLiteral("pacakge"));
    // Replacing the selection corrects the word; after the next event pass only the other one is
    // underlined.
    fix.insertText(QStringLiteral("package"));
    QCoreApplication::processEvents();
    EXPECT_EQ(underlined(*view.document()), QStringList{QStringLiteral("recieve")});
}

TEST(SpellCheckerTest, VeryLongTextsAndUnknownLanguagesAreNotChecked)
{
    EXPECT_EQ(SpellChecker::forLanguage(QStringLiteral("xx_YY")), nullptr);
    const std::shared_ptr<SpellChecker> checker = english();
    if (!checker)
        GTEST_SKIP() << "no en_US dictionary (scripts/setup installs hunspell-en-us)";
    RichTextView view;
    auto *big = new QTextDocument;
    // Each line is five characters, so (limit / 5 + 10) lines hold at least limit + 46 characters,
    // just over the limit.
    big->setPlainText(QStringLiteral("word\n").repeated(RichTextView::SpellCheckLimit / 5 + 10));
    view.setDocument(big);
    view.setSpellChecker(checker);
    // The checker is set, but the document is too long, so checking stays off.
    EXPECT_FALSE(view.isSpellChecking());
    auto *small = new QTextDocument;
    small->setPlainText(QStringLiteral("short"));
    view.setDocument(small);
    // Swapping in a short document turns checking on again with the same checker.
    EXPECT_TRUE(view.isSpellChecking());
}
