#pragma once

#include "platform/ui/ViewController.h"

#include <QFutureWatcher>
#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class PdfFormFields;
struct PdfLoaded;
class PdfPageListModel;
class PdfPageView;
class PdfSearchModel;
class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QPdfBookmarkModel;
class QPdfDocument;
class QPrinter;
class QToolButton;
class QTreeView;

/*
 * The PDF reader screen: a bar (Done, page list, outline, the file's name,
 * page field, search, zoom, fit width, fit page, print, export, mail) over a
 * side panel (the page list or the outline, which on a pad opens by itself
 * for a document that has one) and the pages. The page field
 * follows the page in view unless the person is typing in it. Choosing an
 * outline entry goes to its place. The pages show their form fields filled
 * in and let text be selected and copied (see PdfPageView).
 *
 * Opening comes before presenting, and happens in the background: the file
 * is checked in a helper process (a file the PDF engine hangs on is refused)
 * and loaded on a worker, so the window keeps answering however long the
 * document. open() answers through its callback whether the document
 * opened; a damaged or unreadable file opens nothing and leaves a text for
 * the caller to show (errorText()). A file that needs a password answers
 * NeedsPassword; askForPassword() then asks for it with an alert from the
 * given screen, again after a wrong one, until it opens or the person
 * cancels.
 *
 * Done runs the close handler; the caller dismisses the screen. Export and
 * mail are off unless enabled (their buttons are hidden) and hand the file's
 * path to their handlers; printing (on by default) goes through the print
 * dialog and renders pages on a worker thread.
 */
class PdfReaderViewController : public platform::ViewController {
    Q_OBJECT
public:
    enum class OpenResult {
        Opened,
        NeedsPassword,
        Failed
    };
    using Handler = std::function<void(PdfReaderViewController *)>;
    using FileHandler = std::function<void(const QString &path)>;

    explicit PdfReaderViewController(QObject *parent = nullptr);
    ~PdfReaderViewController() override;

    using Opened = std::function<void(OpenResult)>;
    // `done` runs on the main thread, after this call has returned, unless
    // the screen is gone by then. An open started later wins: the answer of
    // the earlier one is dropped.
    void open(const QString &path, Opened done, const QString &password = {});
    bool isOpening() const { return m_opening; }
    bool isOpen() const;
    QString filePath() const { return m_path; }
    QString errorText() const { return m_error; }
    // For a document that needs a password: asks with an alert presented from
    // `presenter` until the password opens it (done(true)) or Cancel is
    // pressed (done(false)). A wrong password asks again.
    void askForPassword(platform::ViewController *presenter, std::function<void(bool opened)> done);

    void setCloseHandler(Handler handler) { m_onClose = std::move(handler); }
    void setExportHandler(FileHandler handler) { m_onExport = std::move(handler); }
    void setMailHandler(FileHandler handler) { m_onMail = std::move(handler); }
    bool isPrintEnabled() const { return m_printEnabled; }
    void setPrintEnabled(bool on);
    bool isExportEnabled() const { return m_exportEnabled; }
    void setExportEnabled(bool on);
    bool isMailEnabled() const { return m_mailEnabled; }
    void setMailEnabled(bool on);

    // What the bar's buttons do. Done (or Esc) runs the close handler; with
    // none set, the screen dismisses itself.
    void close();
    void goToPage(int page); // 0-based
    void search(const QString &text);
    void showNextResult();
    void showPreviousResult();
    void fitWidth();
    void fitPage();
    void zoomIn();
    void zoomOut();
    void setPageListVisible(bool visible);
    bool isPageListVisible() const;
    // The outline panel (one side panel at a time: showing it hides the
    // page list). A document without an outline has no Outline button.
    void setOutlineVisible(bool visible);
    bool isOutlineVisible() const;
    // The document's outline, once it is open and has one.
    QPdfBookmarkModel *outline() const { return m_outline; }
    // Goes to the place an outline entry points at.
    void goToOutlineEntry(const QModelIndex &index);
    void showPrintDialog();
    bool isPrinting() const { return m_printing; }

    QPdfDocument *document() const { return m_document; }
    PdfSearchModel *searchModel() const { return m_search; }
    PdfPageView *pageView();
    int currentSearchResult() const;

    // Drawn once the document is open and the pages in view are rendered
    // (or opening failed: nothing more will come).
    bool isContentDrawn() const override;

protected:
    QWidget *loadView() override;
    void viewDidAppear(bool animated) override;
    QWidget *initialFocusWidget() const override;

private:
    void promptPassword(platform::ViewController *presenter, bool retry,
                        std::shared_ptr<std::function<void(bool)>> done);
    void updateButtons();
    void updatePageField();
    void updateResultLabel();
    void startPrinting(std::shared_ptr<QPrinter> printer);
    void takeDocument(PdfLoaded &loaded);
    // Lets go of the document shown (and of everything that reads it).
    void releaseDocument();
    void updateOutlineButton();
    void showOutlineOnPad();

    QPdfDocument *m_document;
    PdfSearchModel *m_search;
    QPdfBookmarkModel *m_outline = nullptr;
    std::shared_ptr<const PdfFormFields> m_forms;
    PdfPageListModel *m_pages;
    QString m_path;
    QString m_error;
    QList<QSizeF> m_pageSizes;
    Handler m_onClose;
    FileHandler m_onExport;
    FileHandler m_onMail;
    bool m_printEnabled = true;
    bool m_exportEnabled = false;
    bool m_mailEnabled = false;
    bool m_printing = false;
    bool m_opening = false;
    int m_openSerial = 0;
    std::atomic<bool> m_cancelPrint{false};
    QFutureWatcher<void> m_printWatcher;

    QPointer<PdfPageView> m_pageView; // goes with the view, which may go first
    QListView *m_pageList = nullptr;
    QTreeView *m_outlineView = nullptr;
    QToolButton *m_outlineButton = nullptr;
    QLabel *m_title = nullptr;
    QLineEdit *m_pageField = nullptr;
    QLabel *m_pageCountLabel = nullptr;
    QLineEdit *m_searchField = nullptr;
    QLabel *m_resultLabel = nullptr;
    QToolButton *m_printButton = nullptr;
    QToolButton *m_exportButton = nullptr;
    QToolButton *m_mailButton = nullptr;
    QToolButton *m_pagesButton = nullptr;
};
