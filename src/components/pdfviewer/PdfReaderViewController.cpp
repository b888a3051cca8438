#include "PdfReaderViewController.h"

#include "PdfLoading.h"
#include "PdfPageListModel.h"
#include "PdfPageView.h"
#include "PdfPrinting.h"
#include "PdfSearchModel.h"

#include "platform/foundation/Device.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Theme.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QHeaderView>
#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QShortcut>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

using platform::AlertAction;
using platform::AlertController;
using platform::Theme;
using platform::ViewController;

namespace {
QString quoted(const QString &path) { return QStringLiteral("\u201c%1\u201d").arg(QFileInfo(path).fileName()); }
} // namespace

PdfReaderViewController::PdfReaderViewController(QObject *parent)
    : ViewController(parent), m_document(new QPdfDocument(this)), m_search(new PdfSearchModel(this)),
      m_pages(new PdfPageListModel(this))
{
    setModalPresentationStyle(PresentationStyle::FullScreen);
    setModalTransitionStyle(TransitionStyle::CrossDissolve);
    connect(m_search, &QAbstractItemModel::rowsInserted, this, [this] {
        // The first hit is shown as soon as the search finds it.
        if (m_pageView && m_pageView->currentSearchResult() < 0 && m_search->rowCount({}) > 0)
            m_pageView->setCurrentSearchResult(0);
        updateResultLabel();
    });
    connect(m_search, &QAbstractItemModel::modelReset, this, [this] { updateResultLabel(); });
    connect(&m_printWatcher, &QFutureWatcher<void>::finished, this, [this] {
        m_printing = false;
        updateButtons();
    });
}

PdfReaderViewController::~PdfReaderViewController()
{
    releaseDocument();
    m_document = nullptr;
}

void PdfReaderViewController::releaseDocument()
{
    // Whatever reads the document stops first: printing, rendering, the
    // search, the text selection, the outline.
    m_cancelPrint = true;
    m_printWatcher.waitForFinished(); // one page at most
    if (m_pageView)
        m_pageView->setDocument(nullptr);
    m_pages->setDocument(nullptr);
    m_search->setDocument(nullptr);
    if (m_outlineView)
        m_outlineView->setModel(nullptr);
    delete m_outline;
    m_outline = nullptr;
    m_forms.reset();
    closePdfInBackground(m_document);
    m_document = nullptr;
}

void PdfReaderViewController::open(const QString &path, Opened done, const QString &password)
{
    m_path = path;
    m_error.clear();
    m_opening = true;
    const int serial = ++m_openSerial;
    if (m_title)
        m_title->setText(QFileInfo(path).fileName());
    setTitle(QFileInfo(path).fileName());
    loadPdfInBackground(path, password, this, [this, serial, path, done](PdfLoaded &loaded) {
        if (serial != m_openSerial) {
            delete loaded.outline;
            closePdfInBackground(loaded.document);
            return;
        }
        m_opening = false;
        m_error = loaded.result.errorText;
        const OpenResult result = loaded.result.opened ? OpenResult::Opened
            : loaded.result.needsPassword              ? OpenResult::NeedsPassword
                                                       : OpenResult::Failed;
        if (loaded.document)
            takeDocument(loaded);
        updatePageField();
        updateResultLabel();
        if (done)
            done(result);
        if (isContentDrawn())
            Q_EMIT contentDrawn();
    }, /*readOutline=*/true);
}

void PdfReaderViewController::takeDocument(PdfLoaded &loaded)
{
    // The one shown goes: nothing may be reading it any more.
    releaseDocument();
    m_document = loaded.document;
    m_document->setParent(this);
    m_pageSizes = loaded.pageSizes;
    m_forms = loaded.formFields;
    m_outline = loaded.outline;
    loaded.outline = nullptr;
    if (m_outline && m_outline->rowCount() == 0) {
        delete m_outline; // no outline: no panel
        m_outline = nullptr;
    }
    if (m_outline)
        m_outline->setParent(this);
    m_search->setDocument(m_document);
    m_pages->setDocument(m_document, m_pageSizes, m_forms);
    if (m_pageView)
        m_pageView->setDocument(m_document, m_pageSizes, m_forms);
    if (m_outlineView)
        m_outlineView->setModel(m_outline);
    updateOutlineButton();
    showOutlineOnPad();
}

void PdfReaderViewController::showOutlineOnPad()
{
    // On a pad the outline of a document that has one opens beside the
    // pages; a phone keeps the whole width for the pages.
    if (m_outlineView && m_outline && m_outline->rowCount() > 0 &&
        platform::Device::idiom() == platform::Device::Idiom::Pad)
        setOutlineVisible(true);
}

bool PdfReaderViewController::isOpen() const
{
    return m_document && m_document->status() == QPdfDocument::Status::Ready && m_document->pageCount() > 0;
}

bool PdfReaderViewController::isContentDrawn() const
{
    if (m_opening)
        return false;
    if (!isOpen() || !m_pageView || !m_pageView->isVisible())
        return true; // nothing (more) to draw, or not on screen
    return m_pageView->isDrawn();
}

void PdfReaderViewController::askForPassword(ViewController *presenter, std::function<void(bool)> done)
{
    promptPassword(presenter, false, std::make_shared<std::function<void(bool)>>(std::move(done)));
}

void PdfReaderViewController::promptPassword(ViewController *presenter, bool retry,
                                             std::shared_ptr<std::function<void(bool)>> done)
{
    const auto finish = [done](bool opened) {
        if (*done)
            (*done)(opened);
    };
    if (!presenter) {
        finish(false);
        return;
    }
    auto *alert = new AlertController(
        retry ? tr("Wrong Password") : tr("Password Required"),
        retry ? tr("The password is incorrect. Enter the password for %1 again.").arg(quoted(m_path))
              : tr("%1 is protected. Enter its password to open it.").arg(quoted(m_path)),
        AlertController::Style::Alert);
    QLineEdit *field = alert->addTextField([](QLineEdit *f) {
        f->setObjectName(QStringLiteral("passwordField"));
        f->setEchoMode(QLineEdit::Password);
        f->setPlaceholderText(tr("Password"));
    });
    QPointer<QLineEdit> fieldGuard(field);
    QPointer<PdfReaderViewController> self(this);
    QPointer<ViewController> presenterGuard(presenter);
    alert->addAction(tr("Cancel"), AlertAction::Style::Cancel, [finish](AlertAction *) { finish(false); });
    alert->addAction(tr("Open"), AlertAction::Style::Default,
                     [self, presenterGuard, fieldGuard, done, finish](AlertAction *) {
                         if (!self) {
                             finish(false);
                             return;
                         }
                         const QString password = fieldGuard ? fieldGuard->text() : QString();
                         const QPointer<PdfReaderViewController> reader = self;
                         self->open(
                             self->m_path,
                             [reader, presenterGuard, done, finish](OpenResult result) {
                                 switch (result) {
                                 case OpenResult::Opened: finish(true); break;
                                 case OpenResult::NeedsPassword:
                                     reader->promptPassword(presenterGuard, true, done);
                                     break;
                                 case OpenResult::Failed: finish(false); break;
                                 }
                             },
                             password);
                     });
    if (!presenter->present(alert, true)) {
        delete alert;
        finish(false);
    }
}

void PdfReaderViewController::setPrintEnabled(bool on)
{
    m_printEnabled = on;
    updateButtons();
}

void PdfReaderViewController::setExportEnabled(bool on)
{
    m_exportEnabled = on;
    updateButtons();
}

void PdfReaderViewController::setMailEnabled(bool on)
{
    m_mailEnabled = on;
    updateButtons();
}

void PdfReaderViewController::close()
{
    if (m_onClose)
        m_onClose(this);
    else
        dismiss(true);
}

void PdfReaderViewController::goToPage(int page)
{
    pageView()->goToPage(page);
    updatePageField();
}

void PdfReaderViewController::search(const QString &text)
{
    pageView();
    if (text == m_search->searchString() && m_search->rowCount({}) > 0) {
        showNextResult();
        return;
    }
    m_pageView->setCurrentSearchResult(-1);
    m_search->setSearchString(text);
    if (m_searchField && m_searchField->text() != text)
        m_searchField->setText(text);
    updateResultLabel();
}

void PdfReaderViewController::showNextResult()
{
    const int count = m_search->rowCount({});
    if (count == 0)
        return;
    pageView()->setCurrentSearchResult((m_pageView->currentSearchResult() + 1) % count);
    updateResultLabel();
}

void PdfReaderViewController::showPreviousResult()
{
    const int count = m_search->rowCount({});
    if (count == 0)
        return;
    const int current = pageView()->currentSearchResult();
    m_pageView->setCurrentSearchResult(current <= 0 ? count - 1 : current - 1);
    updateResultLabel();
}

int PdfReaderViewController::currentSearchResult() const
{
    return m_pageView ? m_pageView->currentSearchResult() : -1;
}

void PdfReaderViewController::fitWidth() { pageView()->setZoomMode(PdfPageView::ZoomMode::FitWidth); }
void PdfReaderViewController::fitPage() { pageView()->setZoomMode(PdfPageView::ZoomMode::FitPage); }
void PdfReaderViewController::zoomIn() { pageView()->zoomBy(1.25); }
void PdfReaderViewController::zoomOut() { pageView()->zoomBy(0.8); }

void PdfReaderViewController::setPageListVisible(bool visible)
{
    if (!m_pageList)
        view();
    if (visible)
        setOutlineVisible(false);
    m_pageList->setVisible(visible);
    m_pagesButton->setChecked(visible);
    updatePageField();
}

bool PdfReaderViewController::isPageListVisible() const { return m_pageList && !m_pageList->isHidden(); }

void PdfReaderViewController::setOutlineVisible(bool visible)
{
    if (!m_outlineView)
        view();
    visible = visible && m_outline && m_outline->rowCount() > 0;
    if (visible)
        setPageListVisible(false);
    m_outlineView->setVisible(visible);
    m_outlineButton->setChecked(visible);
}

bool PdfReaderViewController::isOutlineVisible() const { return m_outlineView && !m_outlineView->isHidden(); }

void PdfReaderViewController::goToOutlineEntry(const QModelIndex &index)
{
    if (!index.isValid() || !m_outline || index.model() != m_outline)
        return;
    const int page = index.data(int(QPdfBookmarkModel::Role::Page)).toInt();
    const QPointF location = index.data(int(QPdfBookmarkModel::Role::Location)).toPointF();
    pageView()->goToPage(page, location.y());
    updatePageField();
}

void PdfReaderViewController::updateOutlineButton()
{
    if (!m_outlineButton)
        return;
    const bool hasOutline = m_outline && m_outline->rowCount() > 0;
    m_outlineButton->setVisible(hasOutline);
    if (!hasOutline && isOutlineVisible())
        setOutlineVisible(false);
}

PdfPageView *PdfReaderViewController::pageView()
{
    view();
    return m_pageView;
}

void PdfReaderViewController::showPrintDialog()
{
    if (!m_printEnabled || !isOpen() || m_printing)
        return;
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(QFileInfo(m_path).fileName());
    printer->setFromTo(1, m_document->pageCount());
    auto *dialog = new QPrintDialog(printer.get(), view());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinMax(1, m_document->pageCount());
    connect(dialog, &QDialog::accepted, this, [this, printer] { startPrinting(printer); });
    dialog->open();
}

void PdfReaderViewController::startPrinting(std::shared_ptr<QPrinter> printer)
{
    m_printing = true;
    m_cancelPrint = false;
    updateButtons();
    auto error = std::make_shared<platform::Error>();
    QPointer<PdfReaderViewController> self(this);
    m_printWatcher.setFuture(
        QtConcurrent::run([document = m_document, forms = m_forms, printer, error, cancel = &m_cancelPrint] {
            *error = PdfPrinting::printDocument(document, printer.get(), cancel, forms.get());
        }));
    connect(
        &m_printWatcher, &QFutureWatcher<void>::finished, this,
        [this, error] {
            if (error->isError() && !error->isUserCancelled()) {
                auto *alert =
                    new AlertController(tr("Printing Failed"), error->description, AlertController::Style::Alert);
                alert->addAction(tr("OK"), AlertAction::Style::Cancel);
                if (!present(alert, true))
                    delete alert;
            }
        },
        Qt::SingleShotConnection);
}

void PdfReaderViewController::viewDidAppear(bool)
{
    // Keys (scrolling, zoom, Esc) go to the pages once the screen is on.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !view()->isAncestorOf(focus))
        m_pageView->setFocus();
}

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
    connect(m_pagesButton, &QToolButton::toggled, this, [this](bool on) { setPageListVisible(on); });
    m_outlineButton = button(QStringLiteral("pdfOutlineButton"), tr("Outline"), tr("Show or hide the outline"));
    m_outlineButton->setCheckable(true);
    connect(m_outlineButton, &QToolButton::toggled, this, [this](bool on) { setOutlineVisible(on); });

    m_title = new QLabel(QFileInfo(m_path).fileName(), bar);
    m_title->setObjectName(QStringLiteral("pdfTitle"));
    m_title->setFont(Theme::current().font(Theme::Font::NavigationTitle));
    m_title->setMinimumWidth(40);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    barLayout->addWidget(m_title, 1);

    m_pageField = new QLineEdit(bar);
    m_pageField->setObjectName(QStringLiteral("pdfPageField"));
    m_pageField->setFixedWidth(52);
    m_pageField->setAlignment(Qt::AlignRight);
    m_pageField->setValidator(new QIntValidator(1, 1 << 30, m_pageField));
    connect(m_pageField, &QLineEdit::returnPressed, this, [this] {
        const int page = m_pageField->text().toInt() - 1;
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
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] { search(m_searchField->text()); });
    barLayout->addWidget(m_searchField);
    m_resultLabel = new QLabel(bar);
    m_resultLabel->setObjectName(QStringLiteral("pdfResultLabel"));
    barLayout->addWidget(m_resultLabel);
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
    m_pageList->setViewMode(QListView::IconMode);
    m_pageList->setFlow(QListView::TopToBottom);
    m_pageList->setWrapping(false);
    m_pageList->setMovement(QListView::Static);
    m_pageList->setUniformItemSizes(true);
    m_pageList->setIconSize(m_pages->thumbnailSize());
    m_pageList->setFixedWidth(m_pages->thumbnailSize().width() + 36);
    m_pageList->setFrameShape(QFrame::NoFrame);
    m_pageList->hide();
    Theme::applyStyleSheet(m_pageList, QStringLiteral("QListView{background:@secondaryBackground;"
                                                      "border-right:1px solid @separator;color:@secondaryText;}"));
    connect(m_pageList, &QListView::clicked, this, [this](const QModelIndex &index) { goToPage(index.row()); });
    body->addWidget(m_pageList);
    m_outlineView = new QTreeView(root);
    m_outlineView->setObjectName(QStringLiteral("pdfOutline"));
    m_outlineView->setHeaderHidden(true);
    m_outlineView->setUniformRowHeights(true);
    m_outlineView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_outlineView->setFixedWidth(240);
    m_outlineView->setFrameShape(QFrame::NoFrame);
    m_outlineView->setModel(m_outline);
    m_outlineView->hide();
    Theme::applyStyleSheet(m_outlineView, QStringLiteral("QTreeView{background:@secondaryBackground;"
                                                         "border-right:1px solid @separator;color:@primaryText;}"));
    // A tap (click) or Return on an entry goes to its place.
    connect(m_outlineView, &QTreeView::clicked, this, &PdfReaderViewController::goToOutlineEntry);
    connect(m_outlineView, &QTreeView::activated, this, &PdfReaderViewController::goToOutlineEntry);
    body->addWidget(m_outlineView);
    m_pageView = new PdfPageView(root);
    body->addWidget(m_pageView, 1);
    layout->addLayout(body, 1);
    connect(m_pageView, &PdfPageView::currentPageChanged, this, [this] { updatePageField(); });
    connect(m_pageView, &PdfPageView::drawn, this, [this] {
        if (isContentDrawn())
            Q_EMIT contentDrawn();
    });
    m_pageView->setSearchModel(m_search);
    if (isOpen())
        m_pageView->setDocument(m_document, m_pageSizes, m_forms);
    const auto shortcut = [this, root](const QKeySequence &keys, auto slot) {
        auto *s = new QShortcut(keys, root);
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
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { zoomIn(); });
    shortcut(QKeySequence::ZoomOut, [this] { zoomOut(); });
    shortcut(QKeySequence::Print, [this] { showPrintDialog(); });
    updateButtons();
    updateOutlineButton();
    showOutlineOnPad();
    updatePageField();
    updateResultLabel();
    return root;
}

void PdfReaderViewController::updateButtons()
{
    if (!m_printButton)
        return;
    m_printButton->setVisible(m_printEnabled);
    m_printButton->setEnabled(!m_printing);
    m_exportButton->setVisible(m_exportEnabled);
    m_mailButton->setVisible(m_mailEnabled);
}

void PdfReaderViewController::updatePageField()
{
    if (!m_pageField)
        return;
    const int count = isOpen() ? m_document->pageCount() : 0;
    // The field follows the pages unless a number is being typed into it
    // (having the focus alone is no reason to stop: the screen may give it).
    if (!m_pageField->isModified())
        m_pageField->setText(count ? QString::number(m_pageView->currentPage() + 1) : QString());
    m_pageCountLabel->setText(tr("of %1").arg(count));
    if (count && m_pageList && m_pageList->isVisible())
        m_pageList->setCurrentIndex(m_pages->index(m_pageView->currentPage()));
}

void PdfReaderViewController::updateResultLabel()
{
    if (!m_resultLabel)
        return;
    const int count = m_search->rowCount({});
    if (m_search->searchString().isEmpty())
        m_resultLabel->clear();
    else if (count == 0)
        m_resultLabel->setText(tr("No matches"));
    else
        m_resultLabel->setText(tr("%1 of %2").arg(std::max(0, currentSearchResult()) + 1).arg(count));
}
