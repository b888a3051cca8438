#include "RichTextView.h"

#include "RichTextEdit.h"
#include "SpellChecker.h"

#include "platform/ui/Theme.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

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
    m_edit = new RichTextEdit(this);
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setAcceptRichText(true);
    m_edit->document()->setDocumentMargin(TextMargin);
    layout->addWidget(m_edit, 1);
    connect(m_edit, &QTextEdit::currentCharFormatChanged, this, [this] { refreshToolbarState(); });
    connect(m_edit, &QTextEdit::cursorPositionChanged, this, [this] { refreshToolbarState(); });
    reloadData();
}

RichTextView::~RichTextView() = default;

QTextDocument *RichTextView::document() const
{
    return m_edit->document();
}

void RichTextView::setDocument(QTextDocument *document)
{
    if (!document)
        return;
    const QPointer<QTextDocument> previous = m_edit->document(); // gone if the view made it
    document->setParent(m_edit);
    document->setDocumentMargin(TextMargin); // room around the text on screen; files and PDFs keep their own
    m_edit->setDocument(document);
    if (previous && previous != document && previous->parent() == m_edit)
        delete previous.data();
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
    if (m_highlighter && m_highlighter->document() == document() && m_spellChecker)
        return;
    delete m_highlighter;
    if (!m_spellChecker || document()->characterCount() > SpellCheckLimit)
        return;
    m_highlighter = new SpellHighlighter(m_spellChecker,
                                         platform::Theme::current().color(platform::Theme::Color::Destructive),
                                         document());
}

bool RichTextView::toolbarShown() const
{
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
    connect(m_fontBox, &QFontComboBox::currentFontChanged, this, [this](const QFont &font) {
        if (!m_updating)
            setFontFamily(font.family());
    });
    row->addWidget(m_fontBox);

    m_sizeBox = new QComboBox(m_toolbar);
    m_sizeBox->setFocusPolicy(Qt::NoFocus);
    m_sizeBox->setAccessibleName(QStringLiteral("Font Size"));
    connect(m_sizeBox, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_sizes.size())
            setFontSize(m_sizes.at(index));
    });
    row->addWidget(m_sizeBox);

    m_bold = makeButton(m_toolbar, QStringLiteral("B"), QStringLiteral("Bold"), true);
    QFont f = m_bold->font();
    f.setBold(true);
    m_bold->setFont(f);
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
    row->addStretch(1);
}

QToolButton *RichTextView::button(Feature feature, int index) const
{
    switch (feature) {
    case Bold: return m_bold;
    case Italic: return m_italic;
    case Underline: return m_underline;
    case StrikeThrough: return m_strike;
    case Alignment: return m_align.value(index);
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
    const bool shown = m_dataSource ? m_dataSource->richTextViewShowsToolbar(this) : true;
    m_sizes = m_dataSource ? m_dataSource->richTextViewFontSizes(this) : QList<int>{};
    if (m_sizes.isEmpty())
        m_sizes = {8, 9, 10, 11, 12, 14, 18, 24, 36, 48, 72};
    m_features = m_dataSource ? m_dataSource->richTextViewFeatures(this) : int(AllFeatures);
    m_sizeBox->clear();
    for (const int size : std::as_const(m_sizes))
        m_sizeBox->addItem(QString::number(size));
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
    m_toolbar->setHidden(!shown);
    m_edit->setAcceptRichText(shown);
    refreshToolbarState();
}

void RichTextView::setDefaultFont(const QFont &font)
{
    document()->setDefaultFont(font);
    m_edit->setCurrentFont(font);
    refreshToolbarState();
}

void RichTextView::mergeFormat(const QTextCharFormat &format)
{
    QTextCursor cursor = m_edit->textCursor();
    if (cursor.hasSelection())
        cursor.mergeCharFormat(format);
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
    QTextCursor cursor = m_edit->textCursor();
    if (color.isValid()) {
        QTextCharFormat format;
        format.setForeground(color);
        mergeFormat(format);
        return;
    }
    QTextCharFormat current = m_edit->currentCharFormat();
    current.clearForeground();
    if (cursor.hasSelection())
        cursor.setCharFormat(current);
    m_edit->setCurrentCharFormat(current);
    refreshToolbarState();
}

void RichTextView::setTextBackgroundColor(const QColor &color)
{
    QTextCursor cursor = m_edit->textCursor();
    if (color.isValid()) {
        QTextCharFormat format;
        format.setBackground(color);
        mergeFormat(format);
        return;
    }
    QTextCharFormat current = m_edit->currentCharFormat();
    current.clearBackground();
    if (cursor.hasSelection())
        cursor.setCharFormat(current);
    m_edit->setCurrentCharFormat(current);
    refreshToolbarState();
}

void RichTextView::setAlignment(Qt::Alignment alignment)
{
    m_edit->setAlignment(alignment);
    refreshToolbarState();
}

void RichTextView::changeLeftMargin(double delta)
{
    QTextCursor cursor = m_edit->textCursor();
    cursor.beginEditBlock();
    const QTextBlock first = m_edit->document()->findBlock(cursor.selectionStart());
    const QTextBlock last = m_edit->document()->findBlock(cursor.selectionEnd());
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        QTextCursor at(block);
        QTextBlockFormat format = block.blockFormat();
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
    format.setTextIndent(on ? IndentStep : 0);
    m_edit->textCursor().mergeBlockFormat(format);
    refreshToolbarState();
}

void RichTextView::pickColor(bool background)
{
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
    if (m_toolbar->isHidden())
        return;
    m_updating = true;
    const QTextCharFormat format = m_edit->currentCharFormat();
    const QFont font = format.font();
    m_fontBox->setCurrentFont(font);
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
    const Qt::Alignment align = block.alignment() & Qt::AlignHorizontal_Mask;
    m_align[0]->setChecked(!(align & (Qt::AlignHCenter | Qt::AlignRight | Qt::AlignJustify)));
    m_align[1]->setChecked(align & Qt::AlignHCenter);
    m_align[2]->setChecked((align & Qt::AlignRight) && !(align & Qt::AlignHCenter));
    m_align[3]->setChecked(align & Qt::AlignJustify);
    m_firstLine->setChecked(block.textIndent() > 0);
    m_outdent->setEnabled(block.leftMargin() > 0);
    m_updating = false;
}

void RichTextView::scrollToCaret()
{
    m_edit->ensureCursorVisible();
}
