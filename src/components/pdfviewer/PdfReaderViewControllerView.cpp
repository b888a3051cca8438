// The reader screen's view: the bar, the side panels and the pages, and
// keeping the bar's buttons, page field and search results up to date.
#include "PdfReaderViewController.h"

#include "PdfPageListModel.h"
#include "PdfPageView.h"
#include "PdfSearchModel.h"

#include "platform/ui/Theme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QShortcut>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

using platform::Theme;

// Builds the screen's widgets, which may happen before or after open() answers. Every widget
// member stays nullptr until here, so the update functions check for it first. The function ends
// by pulling in whatever state already exists: the document, if it is open, and the state of the
// buttons, the outline and the labels.
QWidget *PdfReaderViewController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("pdfReader"));
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *bar = new QWidget(root);
    bar->setObjectName(QStringLiteral("pdfBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(Theme::current().metric(Theme::Metric::NavigationBarHeight));
    Theme::applyStyleSheet(bar, QStringLiteral("#pdfBar{background:@barBackground;border-bottom:1px solid @barSeparator;}"
                                               "QToolButton{color:@navigationBarTint;border:none;padding:4px 6px;}"
                                               "QToolButton:checked{background:@selection;border-radius:4px;}"
                                               "QToolButton:disabled{color:@placeholderText;}"
                                               "QLabel{color:@primaryText;}"
                                               "QLabel#pdfResultLabel,QLabel#pdfPageCount{color:@secondaryText;}"));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 8, 0);
    barLayout->setSpacing(4);
    // Each button is added to the bar as it is made, so the order of the calls below is the bar's
    // order from left to right.
    const auto button = [bar, barLayout](const QString &name, const QString &text, const QString &tip) {
        auto *b = new QToolButton(bar);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        barLayout->addWidget(b);
        return b;
    };
    QToolButton *done = button(QStringLiteral("pdfDoneButton"), tr("Done"), tr("Close the document"));
    connect(done, &QToolButton::clicked, this, &PdfReaderViewController::close);
    m_pagesButton = button(QStringLiteral("pdfPagesButton"), tr("Pages"), tr("Show or hide the page list"));
    m_pagesButton->setCheckable(true);
    // The toggle carries the checked state straight through, so the button and the panel's
    // visibility stay paired.
    connect(m_pagesButton, &QToolButton::toggled, this, [this](bool on) { setPageListVisible(on); });
    m_outlineButton = button(QStringLiteral("pdfOutlineButton"), tr("Outline"), tr("Show or hide the outline"));
    m_outlineButton->setCheckable(true);
    connect(m_outlineButton, &QToolButton::toggled, this, [this](bool on) { setOutlineVisible(on); });

    // The name comes from m_path as it stands when the view is built.
    m_title = new QLabel(QFileInfo(m_path).fileName(), bar);
    m_title->setObjectName(QStringLiteral("pdfTitle"));
    m_title->setFont(Theme::current().font(Theme::Font::NavigationTitle));
    m_title->setMinimumWidth(40);
    // An Ignored width lets a long file name give way instead of widening the bar, and the stretch
    // of 1 gives the title all the room the fixed-size items leave.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    barLayout->addWidget(m_title, 1);

    m_pageField = new QLineEdit(bar);
    m_pageField->setObjectName(QStringLiteral("pdfPageField"));
    m_pageField->setFixedWidth(52);
    m_pageField->setAlignment(Qt::AlignRight);
    // Only whole numbers from 1 up are accepted; the upper bound is not the page count. Because a
    // line edit with a validator emits returnPressed only for acceptable input, an empty field
    // never reaches goToPage.
    m_pageField->setValidator(new QIntValidator(1, 1 << 30, m_pageField));
    connect(m_pageField, &QLineEdit::returnPressed, this, [this] {
        // The field counts from 1 and pages from 0: typing 12 goes to page 11.
        const int page = m_pageField->text().toInt() - 1;
        // The flag is cleared before the jump so that updatePageField, run when the page changes,
        // writes the field again instead of leaving the typed text.
        m_pageField->setModified(false);
        goToPage(page);
    });
    // Left without Return: the field shows the page in view again.
    connect(m_pageField, &QLineEdit::editingFinished, this, [this] {
        m_pageField->setModified(false);
        updatePageField();
    });
    barLayout->addWidget(m_pageField);
    m_pageCountLabel = new QLabel(bar);
    m_pageCountLabel->setObjectName(QStringLiteral("pdfPageCount"));
    barLayout->addWidget(m_pageCountLabel);

    m_searchField = new QLineEdit(bar);
    m_searchField->setObjectName(QStringLiteral("pdfSearchField"));
    m_searchField->setPlaceholderText(tr("Search"));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setMaximumWidth(220);
    // The search starts on Return only, not with each key typed.
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] { search(m_searchField->text()); });
    barLayout->addWidget(m_searchField);
    m_resultLabel = new QLabel(bar);
    m_resultLabel->setObjectName(QStringLiteral("pdfResultLabel"));
    barLayout->addWidget(m_resultLabel);
    // The match and zoom buttons are not kept as members; updateButtons never hides or disables
    // them.
    connect(button(QStringLiteral("pdfPreviousResult"), QStringLiteral("\u2039"), tr("Previous match")),
            &QToolButton::clicked, this, &PdfReaderViewController::showPreviousResult);
    connect(button(QStringLiteral("pdfNextResult"), QStringLiteral("\u203a"), tr("Next match")), &QToolButton::clicked,
            this, &PdfReaderViewController::showNextResult);

    connect(button(QStringLiteral("pdfZoomOut"), QStringLiteral("\u2212"), tr("Zoom out")), &QToolButton::clicked, this,
            &PdfReaderViewController::zoomOut);
    connect(button(QStringLiteral("pdfZoomIn"), QStringLiteral("+"), tr("Zoom in")), &QToolButton::clicked, this,
            &PdfReaderViewController::zoomIn);
    connect(button(QStringLiteral("pdfFitWidth"), tr("Fit Width"), tr("Fit the page width to the window")),
            &QToolButton::clicked, this, &PdfReaderViewController::fitWidth);
    connect(button(QStringLiteral("pdfFitPage"), tr("Fit Page"), tr("Show the whole page")), &QToolButton::clicked,
            this, &PdfReaderViewController::fitPage);
    m_printButton = button(QStringLiteral("pdfPrintButton"), tr("Print"), tr("Print the document"));
    connect(m_printButton, &QToolButton::clicked, this, &PdfReaderViewController::showPrintDialog);
    m_exportButton = button(QStringLiteral("pdfExportButton"), tr("Export"), tr("Export the document"));
    connect(m_exportButton, &QToolButton::clicked, this, [this] {
        // This is checked again on the click, since a handler may be set while the button is
        // hidden, or cleared while it is shown.
        if (m_exportEnabled && m_onExport)
            m_onExport(m_path);
    });
    m_mailButton = button(QStringLiteral("pdfMailButton"), tr("Mail"), tr("Send the document by mail"));
    connect(m_mailButton, &QToolButton::clicked, this, [this] {
        if (m_mailEnabled && m_onMail)
            m_onMail(m_path);
    });
    layout->addWidget(bar);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_pageList = new QListView(root);
    m_pageList->setObjectName(QStringLiteral("pdfPageList"));
    m_pageList->setModel(m_pages);
    // Icon mode running top to bottom without wrapping gives one static column of thumbnails, all
    // the same size. The column's width is derived from the thumbnail size.
    m_pageList->setViewMode(QListView::IconMode);
    m_pageList->setFlow(QListView::TopToBottom);
    m_pageList->setWrapping(false);
    m_pageList->setMovement(QListView::Static);
    m_pageList->setUniformItemSizes(true);
    m_pageList->setIconSize(m_pages->thumbnailSize());
    m_pageList->setFixedWidth(m_pages->thumbnailSize().width() + 36);
    m_pageList->setFrameShape(QFrame::NoFrame);
    // The list starts hidden; setPageListVisible shows it.
    m_pageList->hide();
    Theme::applyStyleSheet(m_pageList, QStringLiteral("QListView{background:@secondaryBackground;"
                                                      "border-right:1px solid @separator;color:@secondaryText;}"));
    // A row is a 0-based page, so it goes to goToPage as it is.
    connect(m_pageList, &QListView::clicked, this, [this](const QModelIndex &index) { goToPage(index.row()); });
    body->addWidget(m_pageList);
    m_outlineView = new QTreeView(root);
    m_outlineView->setObjectName(QStringLiteral("pdfOutline"));
    m_outlineView->setHeaderHidden(true);
    m_outlineView->setUniformRowHeights(true);
    m_outlineView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_outlineView->setFixedWidth(240);
    m_outlineView->setFrameShape(QFrame::NoFrame);
    // m_outline is nullptr until a document with an outline is open, and the tree is empty until
    // then.
    m_outlineView->setModel(m_outline);
    m_outlineView->hide();
    Theme::applyStyleSheet(m_outlineView, QStringLiteral("QTreeView{background:@secondaryBackground;"
                                                         "border-right:1px solid @separator;color:@primaryText;}"));
    // A tap (click) or Return on an entry goes to its place.
    connect(m_outlineView, &QTreeView::clicked, this, &PdfReaderViewController::goToOutlineEntry);
    connect(m_outlineView, &QTreeView::activated, this, &PdfReaderViewController::goToOutlineEntry);
    body->addWidget(m_outlineView);
    // The page view is a child of root, so it goes when the view does; m_pageView is a QPointer
    // for that reason.
    m_pageView = new PdfPageView(root);
    body->addWidget(m_pageView, 1);
    layout->addLayout(body, 1);
    connect(m_pageView, &PdfPageView::currentPageChanged, this, [this] { updatePageField(); });
    connect(m_pageView, &PdfPageView::drawn, this, [this] {
        // One render finishing does not mean the whole screen is drawn, so isContentDrawn decides
        // each time whether contentDrawn is emitted.
        if (isContentDrawn())
            Q_EMIT contentDrawn();
    });
    m_pageView->setSearchModel(m_search);
    // The document was opened before the view existed, so the page view gets it here. Otherwise it
    // gets it when the open finishes.
    if (isOpen())
        m_pageView->setDocument(m_document, m_pageSizes, m_forms);
    const auto shortcut = [this, root](const QKeySequence &keys, auto slot) {
        auto *s = new QShortcut(keys, root);
        // The keys work only while the focus is somewhere inside this screen, so other screens
        // keep their own bindings.
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::Key_Escape), [this] { close(); });
    shortcut(QKeySequence::Close, [this] { close(); });
    shortcut(QKeySequence::Find, [this] {
        m_searchField->setFocus();
        m_searchField->selectAll();
    });
    shortcut(QKeySequence::FindNext, [this] { showNextResult(); });
    shortcut(QKeySequence::FindPrevious, [this] { showPreviousResult(); });
    shortcut(QKeySequence::ZoomIn, [this] { zoomIn(); });
    // Ctrl+= is added beside the standard zoom-in keys because it is the same key as Ctrl++
    // pressed without Shift.
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { zoomIn(); });
    shortcut(QKeySequence::ZoomOut, [this] { zoomOut(); });
    shortcut(QKeySequence::Print, [this] { showPrintDialog(); });
    // These run last, once every widget they touch exists.
    updateButtons();
    updateOutlineButton();
    showOutlineOnPad();
    updatePageField();
    updateResultLabel();
    return root;
}

void PdfReaderViewController::updateButtons()
{
    // All the bar's buttons are made together in loadView, so this one stands for all of them.
    // Before loadView, the setters that call this only store their flags.
    if (!m_printButton)
        return;
    m_printButton->setVisible(m_printEnabled);
    // Printing stays visible but is disabled while a print is under way, so a second print cannot
    // start.
    m_printButton->setEnabled(!m_printing);
    m_exportButton->setVisible(m_exportEnabled);
    m_mailButton->setVisible(m_mailEnabled);
}

void PdfReaderViewController::updatePageField()
{
    if (!m_pageField)
        return;
    // With nothing open the field is empty and the label reads "of 0".
    const int count = isOpen() ? m_document->pageCount() : 0;
    // The field follows the pages unless a number is being typed into it
    // (having the focus alone is no reason to stop: the screen may give it).
    if (!m_pageField->isModified())
        m_pageField->setText(count ? QString::number(m_pageView->currentPage() + 1) : QString());
    m_pageCountLabel->setText(tr("of %1").arg(count));
    // The list's selection follows the page in view only while the list is shown.
    if (count && m_pageList && m_pageList->isVisible())
        m_pageList->setCurrentIndex(m_pages->index(m_pageView->currentPage()));
}

void PdfReaderViewController::updateResultLabel()
{
    if (!m_resultLabel)
        return;
    // This counts the hits found so far, so the number grows while the search is still going.
    const int count = m_search->rowCount({});
    if (m_search->searchString().isEmpty())
        m_resultLabel->clear();
    else if (count == 0)
        m_resultLabel->setText(tr("No matches"));
    else
        m_resultLabel->setText(tr("%1 of %2").arg(std::max(0, currentSearchResult()) + 1).arg(count));
}
