/*
 * Shows a formatting toolbar above one of two editors that share a single document owned by the
 * view: a RichTextEdit while the toolbar shows, and a QPlainTextEdit while it is hidden.
 * reloadData() asks the data source for toolbar visibility, font sizes and features. It then calls
 * useEditor(), which deletes the old editor and hands the document to a new one, keeping the caret
 * offset and the focus. The formatting setters work through the rich editor on the selection and
 * the typing format, and return early in plain mode; after a change they call
 * refreshToolbarState(). That method copies the format at the caret into the controls with
 * m_updating set, so the font box's change signal does not apply the font back. The spell
 * highlighter sits on the current document and is made again when setDocument() replaces it.
 */
#include "RichTextView.h"

#include "RichTextEdit.h"
#include "SpellChecker.h"

#include "platform/ui/Theme.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Buttons never take the focus, so clicking one leaves the caret and selection in the editor. The
// tip also serves as the accessible name for screen readers.
QToolButton *makeButton(QWidget *parent, const QString &text, const QString &tip, bool checkable)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setCheckable(checkable);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

RichTextView::RichTextView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolbar();
    layout->addWidget(m_toolbar);
    m_document = new QTextDocument(this);
    m_document->setDocumentMargin(TextMargin);
    // The toolbar is added first, so the editor sits under it in the layout. The view starts on
    // the rich editor; reloadData() below switches to the plain one if the data source hides the
    // toolbar.
    useEditor(false);
    // The desktop's formatting keys do what the toolbar's buttons do (while
    // the feature is offered), and the buttons show the result.
    const auto addKey = [this](QKeySequence::StandardKey key, Feature feature, std::function<void(bool)> apply,
                               std::function<bool(const QFont &)> isOn) {
        auto *action = new QAction(this);
        action->setShortcut(key);
        // The key works while the focus is in the view or any of its children, which includes the
        // editor.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, [this, feature, apply, isOn] {
            // In plain mode, or when the data source left the feature out, the key does nothing,
            // though the formatting setters called directly do not check m_features.
            if (!(m_features & feature) || !m_edit)
                return;
            // Toggles from the font at the caret: with the caret in bold text, Ctrl+B calls
            // setBold(false).
            apply(!isOn(currentCharFormat().font()));
            refreshToolbarState();
        });
        addAction(action);
    };
    addKey(QKeySequence::Bold, Bold, [this](bool on) { setBold(on); }, [](const QFont &f) { return f.bold(); });
    addKey(QKeySequence::Italic, Italic, [this](bool on) { setItalic(on); }, [](const QFont &f) { return f.italic(); });
    addKey(QKeySequence::Underline, Underline, [this](bool on) { setUnderline(on); },
           [](const QFont &f) { return f.underline(); });
    // With no data source yet, this gives all features, the default sizes and a shown toolbar.
    reloadData();
}

RichTextView::~RichTextView()
{
    // The editor lets go of the document before the document goes.
    delete editor();
}

QTextDocument *RichTextView::document() const { return m_document; }

QAbstractScrollArea *RichTextView::editor() const
{
    return m_plainEdit ? static_cast<QAbstractScrollArea *>(m_plainEdit) : m_edit;
}

QTextCursor RichTextView::textCursor() const { return m_plainEdit ? m_plainEdit->textCursor() : m_edit->textCursor(); }

void RichTextView::setTextCursor(const QTextCursor &cursor)
{
    if (m_plainEdit)
        m_plainEdit->setTextCursor(cursor);
    else
        m_edit->setTextCursor(cursor);
}

QTextCharFormat RichTextView::currentCharFormat() const
{
    return m_plainEdit ? m_plainEdit->currentCharFormat() : m_edit->currentCharFormat();
}

void RichTextView::setCurrentCharFormat(const QTextCharFormat &format)
{
    if (m_plainEdit)
        m_plainEdit->setCurrentCharFormat(format);
    else
        m_edit->setCurrentCharFormat(format);
}

void RichTextView::useEditor(bool plain)
{
    // Does nothing if the wanted editor is already there, so reloadData() can call this on every
    // reload without rebuilding the editor.
    if ((plain && m_plainEdit) || (!plain && m_edit))
        return;
    QAbstractScrollArea *old = editor();
    const bool hadFocus = old && old->hasFocus();
    // The caret is kept as an offset into the shared document and read before the old editor goes,
    // since the new editor starts with a fresh cursor.
    const int caret = old ? textCursor().position() : 0;
    // The document is this view's child, so the editor going does not take it along.
    delete old;
    m_edit = nullptr;
    m_plainEdit = nullptr;
    // Each editor needs its own kind of layout; a new one lays out anew.
    if (plain)
        m_document->setDocumentLayout(new QPlainTextDocumentLayout(m_document));
    else if (qobject_cast<QPlainTextDocumentLayout *>(m_document->documentLayout()))
        m_document->setDocumentLayout(nullptr); // the rich layout is made on first use
    QAbstractScrollArea *now;
    if (plain) {
        m_plainEdit = new QPlainTextEdit(this);
        m_plainEdit->setDocument(m_document);
        m_plainEdit->setFrameShape(QFrame::NoFrame);
        connect(m_plainEdit, &QPlainTextEdit::cursorPositionChanged, this, [this] { refreshToolbarState(); });
        now = m_plainEdit;
    } else {
        m_edit = new RichTextEdit(this);
        m_edit->setDocument(m_document);
        m_edit->setFrameShape(QFrame::NoFrame);
        m_edit->setAcceptRichText(true);
        connect(m_edit, &QTextEdit::currentCharFormatChanged, this, [this] { refreshToolbarState(); });
        connect(m_edit, &QTextEdit::cursorPositionChanged, this, [this] { refreshToolbarState(); });
        now = m_edit;
    }
    // A stretch of 1 gives the editor all the height the toolbar leaves.
    static_cast<QVBoxLayout *>(layout())->addWidget(now, 1);
    QTextCursor cursor(m_document);
    // characterCount() includes the final paragraph separator, so the last valid position is one
    // less. For example, a caret at 120 in a document of 101 characters lands at 100, and an empty
    // document (count 1) gives 0.
    cursor.setPosition(std::clamp(caret, 0, std::max(0, m_document->characterCount() - 1)));
    setTextCursor(cursor);
    if (hadFocus)
        now->setFocus();
}

void RichTextView::setDocument(QTextDocument *document)
{
    // A null document, or the one already shown, is ignored. Without this check, the same document
    // would be deleted below.
    if (!document || document == m_document)
        return;
    QTextDocument *previous = m_document;
    // The view owns the new document from here on, so it goes with the view or when the next
    // setDocument() replaces it.
    document->setParent(this);
    // Room around the text on screen (files and PDFs keep their own); a
    // change lays the whole text out again, so only when it is one.
    if (document->documentMargin() != TextMargin)
        document->setDocumentMargin(TextMargin);
    // The plain editor needs a QPlainTextDocumentLayout. In rich mode the document keeps whatever
    // layout it has.
    if (m_plainEdit && !qobject_cast<QPlainTextDocumentLayout *>(document->documentLayout()))
        document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    m_document = document;
    if (m_plainEdit)
        m_plainEdit->setDocument(document);
    else
        m_edit->setDocument(document);
    delete m_highlighter; // it belongs to the document that goes
    // The old document is deleted only after the editor has moved to the new one, so the editor
    // never points at a deleted document.
    delete previous;
    // m_highlighter is a QPointer, so it reads null after the delete above, and
    // attachSpellChecker() makes a new highlighter for the new document.
    attachSpellChecker();
    refreshToolbarState();
}

void RichTextView::setSpellChecker(std::shared_ptr<SpellChecker> checker)
{
    m_spellChecker = std::move(checker);
    attachSpellChecker();
}

void RichTextView::attachSpellChecker()
{
    // Nothing to do while a highlighter already sits on the current document and a checker is set.
    if (m_highlighter && m_highlighter->document() == document() && m_spellChecker)
        return;
    delete m_highlighter;
    // Without a checker, or for a document over SpellCheckLimit characters (say 1,000,001), no
    // highlighter is made and isSpellChecking() returns false.
    if (!m_spellChecker || document()->characterCount() > SpellCheckLimit)
        return;
    // Misspellings are marked in the theme's Destructive colour.
    m_highlighter = new SpellHighlighter(m_spellChecker,
                                         platform::Theme::current().color(platform::Theme::Color::Destructive),
                                         document());
}

bool RichTextView::toolbarShown() const
{
    // isHidden() reports the toolbar's own setting, whereas isVisible() would also be false while
    // the whole view is off screen.
    return !m_toolbar->isHidden();
}

void RichTextView::buildToolbar()
{
    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("richTextToolbar"));
    platform::Theme::applyStyleSheet(m_toolbar, QStringLiteral("#richTextToolbar{background:@barBackground;}"));
    auto *row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(2);

    m_fontBox = new QFontComboBox(m_toolbar);
    m_fontBox->setFocusPolicy(Qt::NoFocus);
    m_fontBox->setAccessibleName(QStringLiteral("Font"));
    // currentFontChanged also fires when refreshToolbarState() sets the box. m_updating stops that
    // from merging the caret's own font back into the text.
    connect(m_fontBox, &QFontComboBox::currentFontChanged, this, [this](const QFont &font) {
        if (!m_updating)
            setFontFamily(font.family());
    });
    row->addWidget(m_fontBox);

    m_sizeBox = new QComboBox(m_toolbar);
    m_sizeBox->setFocusPolicy(Qt::NoFocus);
    m_sizeBox->setAccessibleName(QStringLiteral("Font Size"));
    // activated is emitted only for a user's choice, not for setCurrentIndex(), so no m_updating
    // guard is needed. The item index matches the index into m_sizes, because reloadData() fills
    // the box from that list in order.
    connect(m_sizeBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_sizes.size())
            setFontSize(m_sizes.at(index));
    });
    row->addWidget(m_sizeBox);

    m_bold = makeButton(m_toolbar, QStringLiteral("B"), QStringLiteral("Bold"), true);
    QFont f = m_bold->font();
    f.setBold(true);
    m_bold->setFont(f);
    // clicked(bool) passes the button's new checked state, so one click switches bold on or off.
    connect(m_bold, &QToolButton::clicked, this, &RichTextView::setBold);
    m_italic = makeButton(m_toolbar, QStringLiteral("I"), QStringLiteral("Italic"), true);
    f = m_italic->font();
    f.setItalic(true);
    m_italic->setFont(f);
    connect(m_italic, &QToolButton::clicked, this, &RichTextView::setItalic);
    m_underline = makeButton(m_toolbar, QStringLiteral("U"), QStringLiteral("Underline"), true);
    f = m_underline->font();
    f.setUnderline(true);
    m_underline->setFont(f);
    connect(m_underline, &QToolButton::clicked, this, &RichTextView::setUnderline);
    m_strike = makeButton(m_toolbar, QStringLiteral("S"), QStringLiteral("Strikethrough"), true);
    f = m_strike->font();
    f.setStrikeOut(true);
    m_strike->setFont(f);
    connect(m_strike, &QToolButton::clicked, this, &RichTextView::setStrikeThrough);
    for (QToolButton *b : {m_bold, m_italic, m_underline, m_strike})
        row->addWidget(b);

    // The order matters: refreshToolbarState() and button(Alignment, index) read m_align[0..3] as
    // left, centre, right and justify.
    const struct {
        const char *text;
        const char *tip;
        Qt::Alignment alignment;
    } aligns[] = {
        {"\u2261L", "Align Left", Qt::AlignLeft},
        {"\u2261C", "Center", Qt::AlignHCenter},
        {"\u2261R", "Align Right", Qt::AlignRight},
        {"\u2261J", "Justify", Qt::AlignJustify},
    };
    for (const auto &a : aligns) {
        QToolButton *b = makeButton(m_toolbar, QString::fromUtf8(a.text), QString::fromLatin1(a.tip), true);
        const Qt::Alignment alignment = a.alignment;
        connect(b, &QToolButton::clicked, this, [this, alignment] { setAlignment(alignment); });
        m_align.append(b);
        row->addWidget(b);
    }
    // Indent and outdent act once per click, so they are not checkable; first-line indent is a
    // state at the caret and is checkable.
    m_outdent = makeButton(m_toolbar, QStringLiteral("\u21E4"), QStringLiteral("Outdent"), false);
    connect(m_outdent, &QToolButton::clicked, this, &RichTextView::outdent);
    m_indent = makeButton(m_toolbar, QStringLiteral("\u21E5"), QStringLiteral("Indent"), false);
    connect(m_indent, &QToolButton::clicked, this, &RichTextView::indent);
    m_firstLine = makeButton(m_toolbar, QStringLiteral("\u00B6\u21E5"), QStringLiteral("First Line Indent"), true);
    connect(m_firstLine, &QToolButton::clicked, this, &RichTextView::setFirstLineIndent);
    m_textColor = makeButton(m_toolbar, QStringLiteral("A"), QStringLiteral("Text Color"), false);
    connect(m_textColor, &QToolButton::clicked, this, [this] { pickColor(false); });
    m_backColor = makeButton(m_toolbar, QStringLiteral("\u25A7"), QStringLiteral("Background Color"), false);
    connect(m_backColor, &QToolButton::clicked, this, [this] { pickColor(true); });
    for (QToolButton *b : {m_outdent, m_indent, m_firstLine, m_textColor, m_backColor})
        row->addWidget(b);
    // The stretch keeps the controls packed to the left.
    row->addStretch(1);
}

QToolButton *RichTextView::button(Feature feature, int index) const
{
    switch (feature) {
    case Bold: return m_bold;
    case Italic: return m_italic;
    case Underline: return m_underline;
    case StrikeThrough: return m_strike;
    // value() gives null for an index outside 0..3.
    case Alignment: return m_align.value(index);
    // Index 0 gives the indent button; any other index gives outdent.
    case Indent: return index == 0 ? m_indent : m_outdent;
    case FirstLineIndent: return m_firstLine;
    case TextColor: return m_textColor;
    case BackgroundColor: return m_backColor;
    default: return nullptr;
    }
}

void RichTextView::setDataSource(RichTextViewDataSource *source)
{
    m_dataSource = source;
    reloadData();
}

void RichTextView::reloadData()
{
    // With no data source the toolbar shows and every feature is offered.
    const bool shown = m_dataSource ? m_dataSource->richTextViewShowsToolbar(this) : true;
    m_sizes = m_dataSource ? m_dataSource->richTextViewFontSizes(this) : QList<int>{};
    // An empty list from the source falls back to the default sizes, so the size box never ends up
    // empty.
    if (m_sizes.isEmpty())
        m_sizes = {8, 9, 10, 11, 12, 14, 18, 24, 36, 48, 72};
    m_features = m_dataSource ? m_dataSource->richTextViewFeatures(this) : int(AllFeatures);
    m_sizeBox->clear();
    for (const int size : std::as_const(m_sizes))
        m_sizeBox->addItem(QString::number(size));
    // These lines only hide controls. The setters still work when called directly, and the
    // keyboard shortcuts check m_features themselves.
    m_fontBox->setVisible(m_features & FontFamily);
    m_sizeBox->setVisible(m_features & FontSize);
    m_bold->setVisible(m_features & Bold);
    m_italic->setVisible(m_features & Italic);
    m_underline->setVisible(m_features & Underline);
    m_strike->setVisible(m_features & StrikeThrough);
    for (QToolButton *b : std::as_const(m_align))
        b->setVisible(m_features & Alignment);
    m_indent->setVisible(m_features & Indent);
    m_outdent->setVisible(m_features & Indent);
    m_firstLine->setVisible(m_features & FirstLineIndent);
    m_textColor->setVisible(m_features & TextColor);
    m_backColor->setVisible(m_features & BackgroundColor);
    // The toolbar is hidden before useEditor() and refreshToolbarState(), so a hidden toolbar
    // leads to the plain editor and to no refresh.
    m_toolbar->setHidden(!shown);
    useEditor(!shown);
    refreshToolbarState();
}

void RichTextView::setDefaultFont(const QFont &font)
{
    document()->setDefaultFont(font);
    // The caret's typing format takes the font too, so the next typed text uses it and not the
    // format held before.
    QTextCharFormat format = currentCharFormat();
    format.setFont(font);
    setCurrentCharFormat(format);
    refreshToolbarState();
}

void RichTextView::mergeFormat(const QTextCharFormat &format)
{
    // Plain text has no formatting to change.
    if (m_plainEdit)
        return;
    QTextCursor cursor = m_edit->textCursor();
    // A selection takes the merged properties; other properties of the text are kept.
    if (cursor.hasSelection())
        cursor.mergeCharFormat(format);
    // The typing format takes them too. With no selection this is the only change, and it affects
    // what is typed next.
    m_edit->mergeCurrentCharFormat(format);
    refreshToolbarState();
}

void RichTextView::setFontFamily(const QString &family)
{
    QTextCharFormat format;
    format.setFontFamilies({family});
    mergeFormat(format);
}

void RichTextView::setFontSize(int points)
{
    if (points <= 0)
        return;
    QTextCharFormat format;
    format.setFontPointSize(points);
    mergeFormat(format);
}

void RichTextView::setBold(bool on)
{
    QTextCharFormat format;
    format.setFontWeight(on ? QFont::Bold : QFont::Normal);
    mergeFormat(format);
}

void RichTextView::setItalic(bool on)
{
    QTextCharFormat format;
    format.setFontItalic(on);
    mergeFormat(format);
}

void RichTextView::setUnderline(bool on)
{
    QTextCharFormat format;
    format.setFontUnderline(on);
    mergeFormat(format);
}

void RichTextView::setStrikeThrough(bool on)
{
    QTextCharFormat format;
    format.setFontStrikeOut(on);
    mergeFormat(format);
}

void RichTextView::setTextColor(const QColor &color)
{
    if (m_plainEdit)
        return;
    QTextCursor cursor = m_edit->textCursor();
    if (color.isValid()) {
        QTextCharFormat format;
        format.setForeground(color);
        mergeFormat(format);
        return;
    }
    // Merging cannot remove a property, so an invalid colour takes the caret's format with the
    // foreground cleared. That whole format is set on the selection and as the typing format.
    QTextCharFormat current = m_edit->currentCharFormat();
    current.clearForeground();
    if (cursor.hasSelection())
        cursor.setCharFormat(current);
    m_edit->setCurrentCharFormat(current);
    refreshToolbarState();
}

void RichTextView::setTextBackgroundColor(const QColor &color)
{
    if (m_plainEdit)
        return;
    QTextCursor cursor = m_edit->textCursor();
    if (color.isValid()) {
        QTextCharFormat format;
        format.setBackground(color);
        mergeFormat(format);
        return;
    }
    // The same as for the text colour, with the background cleared instead.
    QTextCharFormat current = m_edit->currentCharFormat();
    current.clearBackground();
    if (cursor.hasSelection())
        cursor.setCharFormat(current);
    m_edit->setCurrentCharFormat(current);
    refreshToolbarState();
}

void RichTextView::setAlignment(Qt::Alignment alignment)
{
    if (m_plainEdit)
        return;
    // QTextEdit applies this to the caret's paragraph, or to every paragraph the selection
    // touches.
    m_edit->setAlignment(alignment);
    refreshToolbarState();
}

void RichTextView::changeLeftMargin(double delta)
{
    if (m_plainEdit)
        return;
    QTextCursor cursor = m_edit->textCursor();
    // One edit block, so a single undo reverses the change for every paragraph.
    cursor.beginEditBlock();
    // Blocks from the one holding the selection's start to the one holding its end; with no
    // selection both are the caret's block.
    const QTextBlock first = m_edit->document()->findBlock(cursor.selectionStart());
    const QTextBlock last = m_edit->document()->findBlock(cursor.selectionEnd());
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        QTextCursor at(block);
        QTextBlockFormat format = block.blockFormat();
        // The margin never goes below 0: a margin of 30 outdented by 48 becomes 0.
        format.setLeftMargin(std::max(0.0, format.leftMargin() + delta));
        at.setBlockFormat(format);
        if (block == last)
            break;
    }
    cursor.endEditBlock();
    refreshToolbarState();
}

void RichTextView::indent()
{
    changeLeftMargin(IndentStep);
}

void RichTextView::outdent()
{
    changeLeftMargin(-IndentStep);
}

void RichTextView::setFirstLineIndent(bool on)
{
    QTextBlockFormat format;
    // Only the text indent is merged, so the other paragraph properties stay. "On" gives 48 and
    // "off" gives 0.
    format.setTextIndent(on ? IndentStep : 0);
    if (m_plainEdit)
        return;
    m_edit->textCursor().mergeBlockFormat(format);
    refreshToolbarState();
}

void RichTextView::pickColor(bool background)
{
    // The dialog deletes itself when closed. open() returns at once, and the colour arrives
    // through colorSelected, which fires only when the user accepts; cancelling changes nothing.
    auto *dialog = new QColorDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QColorDialog::ShowAlphaChannel, false);
    connect(dialog, &QColorDialog::colorSelected, this, [this, background](const QColor &color) {
        if (background)
            setTextBackgroundColor(color);
        else
            setTextColor(color);
    });
    dialog->open();
}

void RichTextView::refreshToolbarState()
{
    // A hidden toolbar or the plain editor has no controls to update.
    if (m_toolbar->isHidden() || !m_edit)
        return;
    m_updating = true;
    const QTextCharFormat format = m_edit->currentCharFormat();
    const QFont font = format.font();
    m_fontBox->setCurrentFont(font);
    // The point size is rounded to an item of the list: 10.5 gives 11.
    const int points = int(std::lround(font.pointSizeF()));
    const int index = m_sizes.indexOf(points);
    if (index >= 0)
        m_sizeBox->setCurrentIndex(index);
    else
        m_sizeBox->setCurrentText(QString::number(points));
    m_bold->setChecked(font.bold());
    m_italic->setChecked(font.italic());
    m_underline->setChecked(font.underline());
    m_strike->setChecked(font.strikeOut());
    const QTextBlockFormat block = m_edit->textCursor().blockFormat();
    // Only the horizontal bits count; vertical alignment flags are masked out.
    const Qt::Alignment align = block.alignment() & Qt::AlignHorizontal_Mask;
    // Left is checked when none of centre, right or justify is set, so a paragraph with no
    // explicit alignment shows as left.
    m_align[0]->setChecked(!(align & (Qt::AlignHCenter | Qt::AlignRight | Qt::AlignJustify)));
    m_align[1]->setChecked(align & Qt::AlignHCenter);
    m_align[2]->setChecked((align & Qt::AlignRight) && !(align & Qt::AlignHCenter));
    m_align[3]->setChecked(align & Qt::AlignJustify);
    m_firstLine->setChecked(block.textIndent() > 0);
    // Outdent is offered only when the caret's paragraph has a left margin to take away.
    m_outdent->setEnabled(block.leftMargin() > 0);
    m_updating = false;
}

void RichTextView::scrollToCaret()
{
    if (m_plainEdit)
        m_plainEdit->ensureCursorVisible();
    else
        m_edit->ensureCursorVisible();
}
