#pragma once

#include "SpellChecker.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QAbstractScrollArea;
class QComboBox;
class QFontComboBox;
class QPlainTextEdit;
class QTextCursor;
class QTextEdit;
class QTextDocument;
class QTextCharFormat;
class QToolButton;

class RichTextView;

// What the owner of a rich text view decides: whether the formatting toolbar
// shows, which font sizes it offers and which of its features are there.
class RichTextViewDataSource {
public:
    virtual ~RichTextViewDataSource() = default;
    virtual bool richTextViewShowsToolbar(RichTextView *view) = 0;
    virtual QList<int> richTextViewFontSizes(RichTextView *view) = 0;
    virtual int richTextViewFeatures(RichTextView *view) = 0;
};

/*
 * A text view with a formatting toolbar: font family and size, bold, italic,
 * underline, strike-through, the four alignments, indent and outdent,
 * first-line indent, text and background colour. The formatting calls act on
 * the selection, or on what is typed next when nothing is selected; the
 * toolbar follows the format at the caret.
 *
 * Indents move in steps of half an inch (48 pixels of the 96-dpi layout).
 * With a spell checker, misspelled words are underlined while the document
 * holds at most SpellCheckLimit characters (beyond that, checking every
 * paragraph would hold up opening and scrolling).
 *
 * A view whose data source hides the toolbar edits plain text, in a
 * QPlainTextEdit: that editor lays out only the lines in sight, so a text of
 * hundreds of thousands of lines opens, scrolls and takes typing at once
 * (the rich editor lays out the whole document, line by line, on the main
 * thread). The document moves between the two editors when the toolbar
 * comes or goes.
 */
class RichTextView : public QWidget {
    Q_OBJECT
public:
    enum Feature {
        FontFamily = 1 << 0,
        FontSize = 1 << 1,
        Bold = 1 << 2,
        Italic = 1 << 3,
        Underline = 1 << 4,
        StrikeThrough = 1 << 5,
        Alignment = 1 << 6,
        Indent = 1 << 7,
        FirstLineIndent = 1 << 8,
        TextColor = 1 << 9,
        BackgroundColor = 1 << 10,
        AllFeatures = (1 << 11) - 1,
    };
    static constexpr double IndentStep = 48.0;
    static constexpr int SpellCheckLimit = 1000000;

    explicit RichTextView(QWidget *parent = nullptr);
    ~RichTextView() override;

    // The rich editor; none while the view edits plain text.
    QTextEdit *textView() const { return m_edit; }
    // The plain-text editor; none while the view edits rich text.
    QPlainTextEdit *plainTextView() const { return m_plainEdit; }
    // Whichever of the two is shown: it takes the focus and the keys.
    QAbstractScrollArea *editor() const;
    bool isPlainText() const { return m_plainEdit != nullptr; }
    // The caret and selection of the editor shown.
    QTextCursor textCursor() const;
    void setTextCursor(const QTextCursor &cursor);
    QTextCharFormat currentCharFormat() const;
    // The space between the view's edges and its text, in points.
    static constexpr int TextMargin = 16;
    QTextDocument *document() const;
    // Shows `document` (the view takes it over) and keeps the spell checking.
    void setDocument(QTextDocument *document);
    // None turns spell checking off.
    void setSpellChecker(std::shared_ptr<SpellChecker> checker);
    std::shared_ptr<SpellChecker> spellChecker() const { return m_spellChecker; }
    bool isSpellChecking() const { return m_highlighter != nullptr; }
    QWidget *toolbar() const { return m_toolbar; }
    bool toolbarShown() const;

    // Not owned. reloadData() asks it again.
    void setDataSource(RichTextViewDataSource *source);
    void reloadData();
    QList<int> offeredFontSizes() const { return m_sizes; }
    int features() const { return m_features; }

    // The document's font and the typing attributes.
    void setDefaultFont(const QFont &font);

    void setFontFamily(const QString &family);
    void setFontSize(int points);
    void setBold(bool on);
    void setItalic(bool on);
    void setUnderline(bool on);
    void setStrikeThrough(bool on);
    void setAlignment(Qt::Alignment alignment);
    void indent();
    void outdent();
    void setFirstLineIndent(bool on);
    // An invalid colour returns to the automatic one.
    void setTextColor(const QColor &color);
    void setTextBackgroundColor(const QColor &color);

    // The toolbar reads the format at the caret again.
    void refreshToolbarState();
    void scrollToCaret();

    // Toolbar parts, for tests and accessibility.
    QFontComboBox *fontBox() const { return m_fontBox; }
    QComboBox *sizeBox() const { return m_sizeBox; }
    QToolButton *button(Feature feature, int index = 0) const;

private:
    void buildToolbar();
    void mergeFormat(const QTextCharFormat &format);
    void changeLeftMargin(double delta);
    void pickColor(bool background);
    void attachSpellChecker();
    // Shows the plain or the rich editor, moving the document over.
    void useEditor(bool plain);
    void setCurrentCharFormat(const QTextCharFormat &format);

    QTextEdit *m_edit = nullptr;
    QPlainTextEdit *m_plainEdit = nullptr;
    QTextDocument *m_document = nullptr; // a child of this view, shared by the editors
    QWidget *m_toolbar = nullptr;
    QFontComboBox *m_fontBox = nullptr;
    QComboBox *m_sizeBox = nullptr;
    QToolButton *m_bold = nullptr;
    QToolButton *m_italic = nullptr;
    QToolButton *m_underline = nullptr;
    QToolButton *m_strike = nullptr;
    QList<QToolButton *> m_align;
    QToolButton *m_indent = nullptr;
    QToolButton *m_outdent = nullptr;
    QToolButton *m_firstLine = nullptr;
    QToolButton *m_textColor = nullptr;
    QToolButton *m_backColor = nullptr;
    std::shared_ptr<SpellChecker> m_spellChecker;
    QPointer<SpellHighlighter> m_highlighter;
    RichTextViewDataSource *m_dataSource = nullptr;
    QList<int> m_sizes;
    int m_features = AllFeatures;
    bool m_updating = false;
};
