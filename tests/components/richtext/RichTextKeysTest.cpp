// The desktop's formatting keys in the rich text view, and the toolbar
// showing what they did.
#include "components/richtext/RichTextView.h"

#include <QApplication>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {
// Data source that turns the toolbar on, offers three font sizes and returns every feature bit
// (~0) until the test narrows features.
struct AllFeatures : RichTextViewDataSource {
    int features = ~0;
    bool richTextViewShowsToolbar(RichTextView *) override { return true; }
    QList<int> richTextViewFontSizes(RichTextView *) override { return {12, 14, 18}; }
    int richTextViewFeatures(RichTextView *) override { return features; }
};
} // namespace

TEST(RichTextKeysTest, CtrlBIAndUFormatTheSelectionAndTheToolbarFollows)
{
    AllFeatures source;
    RichTextView view;
    view.setDataSource(&source);
    view.resize(600, 400);
    view.show();
    view.activateWindow();
    // Key clicks are sent to the edit, so the window has to be active first; the test stops if it
    // never becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view)) << "keys reach the window a person works in";
    QTextEdit *edit = view.textView();
    edit->setPlainText(QStringLiteral("some words here"));
    QTextCursor cursor = edit->textCursor();
    // A real selection rather than a bare cursor, so the char format checked below is the selected
    // text's.
    cursor.setPosition(5);
    cursor.setPosition(10, QTextCursor::KeepAnchor); // "words"
    edit->setTextCursor(cursor);
    edit->setFocus();
    struct Case {
        Qt::Key key;
        RichTextView::Feature feature;
        std::function<bool(const QFont &)> on;
    };
    const Case cases[] = {
        {Qt::Key_B, RichTextView::Bold, [](const QFont &f) { return f.bold(); }},
        {Qt::Key_I, RichTextView::Italic, [](const QFont &f) { return f.italic(); }},
        {Qt::Key_U, RichTextView::Underline, [](const QFont &f) { return f.underline(); }},
    };
    // Each key is pressed twice: the first press must set the format and check the matching
    // toolbar button, and the second must clear both.
    for (const Case &c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        QTest::keyClick(edit, c.key, Qt::ControlModifier);
        EXPECT_TRUE(c.on(edit->textCursor().charFormat().font())) << "the selection took it";
        ASSERT_TRUE(view.button(c.feature));
        EXPECT_TRUE(view.button(c.feature)->isChecked()) << "the toolbar shows it";
        QTest::keyClick(edit, c.key, Qt::ControlModifier);
        EXPECT_FALSE(c.on(edit->textCursor().charFormat().font())) << "again: off";
        EXPECT_FALSE(view.button(c.feature)->isChecked());
    }
    // A feature the owner does not offer has no key either.
    source.features = RichTextView::Italic;
    // reloadData makes the view read the narrowed features again. With only Italic offered, Ctrl+B
    // must neither bold the text nor insert a "b".
    view.reloadData();
    QTest::keyClick(edit, Qt::Key_B, Qt::ControlModifier);
    EXPECT_FALSE(edit->textCursor().charFormat().font().bold());
    EXPECT_EQ(edit->toPlainText(), "some words here") << "no key typed into the text";
}
