/*
 * Runs a PDF reader screen. It opens a file in the background and hands the loaded document to the
 * page view, page list, search model and outline panel, and it drives search, zoom, the side
 * panels, password prompts and printing. The controller owns the shown document. takeDocument
 * first calls releaseDocument, which stops every reader of the old document (print worker, views,
 * search, outline) before closing it in the background. Each open gets a serial number, and only
 * the latest one's answer is used. Printing runs on a worker thread through m_printWatcher, with
 * m_cancelPrint as the shared stop flag.
 */
#include "PdfReaderViewController.h"

#include "PdfLoading.h"
#include "PdfPageListModel.h"
#include "PdfPageView.h"
#include "PdfPrinting.h"
#include "PdfSearchModel.h"

#include "platform/foundation/Device.h"
#include "platform/ui/AlertController.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPdfBookmarkModel>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QToolButton>
#include <QTreeView>
#include <QtConcurrent/QtConcurrentRun>

using platform::AlertAction;
using platform::AlertController;
using platform::ViewController;

namespace {
// Only the file name, not the full path, goes into alert texts, wrapped in curly quotes.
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
    // A reset only refreshes the label; search() has already set the current result to -1.
    connect(m_search, &QAbstractItemModel::modelReset, this, [this] { updateResultLabel(); });
    // This permanent connection clears m_printing after every job. startPrinting adds a one-shot
    // connection per job for its error alert.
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
    // Because the flag is set first, the worker stops at its next per-page check, so the wait
    // covers at most the page being rendered.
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
    // An answer whose serial is no longer current belongs to a superseded open. Its outline is
    // deleted and its document is closed in the background.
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
        // A failed load without a document leaves the previous document in place.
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
    // Reparented to the controller, like the document made in the constructor.
    m_document->setParent(this);
    m_pageSizes = loaded.pageSizes;
    m_forms = loaded.formFields;
    m_outline = loaded.outline;
    loaded.outline = nullptr;
    // An outline without entries is dropped, so updateOutlineButton hides the button and
    // showOutlineOnPad opens nothing.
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
    // While an open is pending, the content is never drawn, even when no view exists yet.
    if (m_opening)
        return false;
    if (!isOpen() || !m_pageView || !m_pageView->isVisible())
        return true; // nothing (more) to draw, or not on screen
    return m_pageView->isDrawn();
}

void PdfReaderViewController::askForPassword(ViewController *presenter, std::function<void(bool)> done)
{
    // The callback is shared so that each lambda and each retry hold the same one; done is invoked
    // once the prompt ends in Cancel, an open, a failure or a refused presentation.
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
    // These guards cover an alert that outlives the controller, the presenter or the field; with
    // the controller gone, Open reports failure.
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
                                     // A wrong password prompts again with retry set and the same
                                     // done, looping until the file opens, fails or the prompt is
                                     // cancelled.
                                     reader->promptPassword(presenterGuard, true, done);
                                     break;
                                 case OpenResult::Failed: finish(false); break;
                                 }
                             },
                             password);
                     });
    // If the presenter will not show the alert, the alert is deleted and done gets false.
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
    // Called only so that view() builds the widgets and m_pageView is set below.
    pageView();
    // Searching the same text again while it has hits steps to the next hit instead of restarting
    // the search.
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
    // Wraps around: with 5 hits, hit 4 goes to 0, and no current hit (-1) also goes to 0.
    pageView()->setCurrentSearchResult((m_pageView->currentSearchResult() + 1) % count);
    updateResultLabel();
}

void PdfReaderViewController::showPreviousResult()
{
    const int count = m_search->rowCount({});
    if (count == 0)
        return;
    const int current = pageView()->currentSearchResult();
    // From the first hit, or from none, this goes to the last hit.
    m_pageView->setCurrentSearchResult(current <= 0 ? count - 1 : current - 1);
    updateResultLabel();
}

int PdfReaderViewController::currentSearchResult() const
{
    return m_pageView ? m_pageView->currentSearchResult() : -1;
}

void PdfReaderViewController::fitWidth() { pageView()->setZoomMode(PdfPageView::ZoomMode::FitWidth); }
void PdfReaderViewController::fitPage() { pageView()->setZoomMode(PdfPageView::ZoomMode::FitPage); }
// 1.25 and 0.8 are reciprocals, so zooming in then out returns to the same factor unless a limit
// clamped it.
void PdfReaderViewController::zoomIn() { pageView()->zoomBy(1.25); }
void PdfReaderViewController::zoomOut() { pageView()->zoomBy(0.8); }

void PdfReaderViewController::setPageListVisible(bool visible)
{
    // view() builds the widgets, including m_pageList and m_pagesButton.
    if (!m_pageList)
        view();
    // The page list and the outline share the side: showing one hides the other.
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
    // The outline is shown only when one with entries exists, whatever was asked.
    visible = visible && m_outline && m_outline->rowCount() > 0;
    if (visible)
        setPageListVisible(false);
    m_outlineView->setVisible(visible);
    m_outlineButton->setChecked(visible);
}

bool PdfReaderViewController::isOutlineVisible() const { return m_outlineView && !m_outlineView->isHidden(); }

void PdfReaderViewController::goToOutlineEntry(const QModelIndex &index)
{
    // An index from any model other than the current outline is ignored.
    if (!index.isValid() || !m_outline || index.model() != m_outline)
        return;
    const int page = index.data(int(QPdfBookmarkModel::Role::Page)).toInt();
    const QPointF location = index.data(int(QPdfBookmarkModel::Role::Location)).toPointF();
    // The entry's location is in page points; its y becomes the line placed at the top of the
    // view.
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
    // The range defaults to the whole document, numbered from 1.
    printer->setFromTo(1, m_document->pageCount());
    auto *dialog = new QPrintDialog(printer.get(), view());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinMax(1, m_document->pageCount());
    // The lambda's copy of the shared pointer keeps the printer alive after the dialog goes, and
    // the worker's copy keeps it alive while printing.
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
    // The one-shot connection shows this job's error once; the constructor's permanent connection
    // resets m_printing.
    connect(
        &m_printWatcher, &QFutureWatcher<void>::finished, this,
        [this, error] {
            // A print the person cancelled ends silently.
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
    // Focus is moved only when it is not already inside this screen, so a focused field keeps it.
    if (!focus || !view()->isAncestorOf(focus))
        m_pageView->setFocus();
}

// Keys (scrolling, zoom, Esc) go to the pages when the screen is presented.
QWidget *PdfReaderViewController::initialFocusWidget() const { return m_pageView.data(); }
