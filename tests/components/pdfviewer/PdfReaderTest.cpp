/*
 * Exercises PdfReaderViewController from opening to closing: each open runs in the background and
 * reports an OpenResult through a callback, which openAndWait turns into a blocking answer. The
 * tests cover refusal texts for missing, damaged, foreign and folder paths, the password alert
 * that returns after a wrong guess, the toolbar handlers, Escape, stepping through search results,
 * printing a page range, and the PdfCheck verdicts with their time limit and helper program. A
 * thousand-page document is opened, paged, searched and closed under a MainLoopWatchdog. PdfCheck
 * settings and its cache are process-wide, so TearDown puts them back after every test.
 */
#include "PdfFixtures.h"
#include "UiTestSupport.h"

#include "components/pdfviewer/PdfPageView.h"
#include "components/pdfviewer/PdfPrinting.h"
#include "components/pdfviewer/PdfReaderViewController.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/PdfCheck.h"
#include "support/MainLoopWatchdog.h"

#include <QApplication>
#include <QLineEdit>
#include <QPdfDocument>
#include "components/pdfviewer/PdfSearchModel.h"
#include <QPrinter>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <optional>

using platform::AlertController;

class PdfReaderTest : public ScreenTest {
protected:
    // PdfCheck state outlives a single test; resetting the program, the 5000 ms time limit and the
    // cache keeps one test's settings from leaking into the next.
    void TearDown() override
    {
        platform::PdfCheck::setProgram({});
        platform::PdfCheck::setTimeLimitMs(5000);
        platform::PdfCheck::clearCache();
        ScreenTest::TearDown();
    }
    // Creates the documents folder and writes a test PDF of `pages` pages, returning its path.
    QString makePdf(const QString &name, int pages)
    {
        const QString path = docPath(name);
        makeFolder(QString());
        // EXPECT instead of ASSERT because googletest's ASSERT macros can only be used in
        // functions returning void.
        EXPECT_TRUE(writeTestPdf(path, pages));
        return path;
    }
    // qobject_cast yields null when nothing is presented or the presented controller is not an
    // alert.
    AlertController *presentedAlert() { return qobject_cast<AlertController *>(root.presentedViewController()); }
    // Opens in the background and waits for the answer (Failed when none comes).
    static PdfReaderViewController::OpenResult openAndWait(PdfReaderViewController &reader, const QString &path,
                                                           int timeoutMs = 20000)
    {
        // The slot lives in a shared_ptr held by the callback, so a reply arriving after this
        // function has timed out and returned still writes to valid memory.
        auto answer = std::make_shared<std::optional<PdfReaderViewController::OpenResult>>();
        reader.open(path, [answer](PdfReaderViewController::OpenResult result) { *answer = result; });
        EXPECT_TRUE(waitUntil([answer] { return answer->has_value(); }, timeoutMs)) << path.toStdString();
        // A timeout leaves the optional empty, which is reported as Failed.
        return answer->value_or(PdfReaderViewController::OpenResult::Failed);
    }
    RecordingScreen root;
};

TEST_F(PdfReaderTest, OpensAGoodFileAndRefusesMissingDamagedAndForeignOnesWithAText)
{
    const QString good = makePdf(QStringLiteral("good.pdf"), 3);
    const QByteArray bytes = readFile(good);
    struct Case {
        const char *name;
        QString path;
        const char *errorWords;
    };
    // Each case pairs a path with words the refusal text must contain: a missing file, a 16-byte
    // header, the first tenth of a good file, plain text, an empty file and a folder.
    const QList<Case> cases{
        {"missing", docPath(QStringLiteral("nothing here.pdf")), "could not be found"},
        {"header only", makeFile(QStringLiteral("header.pdf"), bytes.left(16)), "damaged"},
        {"cut after a tenth", makeFile(QStringLiteral("cut.pdf"), bytes.left(bytes.size() / 10)), "damaged"},
        {"text named .pdf", makeFile(QStringLiteral("text.pdf"), "just some words\n"), "damaged"},
        {"empty", makeFile(QStringLiteral("empty.pdf"), QByteArray()), "damaged"},
        {"folder", makeFolder(QStringLiteral("folder.pdf")), "folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PdfReaderViewController reader;
        EXPECT_EQ(openAndWait(reader, c.path), PdfReaderViewController::OpenResult::Failed);
        EXPECT_FALSE(reader.isOpen());
        EXPECT_TRUE(reader.errorText().contains(QLatin1String(c.errorWords))) << reader.errorText().toStdString();
        // Each refusal also names the file the user tried to open.
        EXPECT_TRUE(reader.errorText().contains(QFileInfo(c.path).fileName()));
    }
    // The damaged files are left as they were.
    EXPECT_EQ(readFile(docPath(QStringLiteral("header.pdf"))), bytes.left(16));

    PdfReaderViewController reader;
    // After all the refusals, a good file still opens with three pages and leaves no error text.
    ASSERT_EQ(openAndWait(reader, good), PdfReaderViewController::OpenResult::Opened);
    EXPECT_TRUE(reader.isOpen());
    EXPECT_TRUE(reader.errorText().isEmpty());
    EXPECT_EQ(reader.document()->pageCount(), 3);
    EXPECT_EQ(reader.pageView()->pageCount(), 3);
}

TEST_F(PdfReaderTest, AProtectedFileAsksForItsPasswordAgainAfterAWrongOneAndOpensWithTheRightOne)
{
    const QString plain = makePdf(QStringLiteral("plain.pdf"), 2);
    const QString locked = docPath(QStringLiteral("locked.pdf"));
    // encryptPdf relies on the qpdf tool, so the test is skipped where it is absent.
    if (!encryptPdf(plain, locked, QStringLiteral("s3cret")))
        GTEST_SKIP() << "qpdf is needed to make a protected PDF";
    showRoot(&root);

    PdfReaderViewController reader;
    ASSERT_EQ(openAndWait(reader, locked), PdfReaderViewController::OpenResult::NeedsPassword);
    EXPECT_FALSE(reader.isOpen());
    QList<bool> answers;
    // The callback reports whether the document ended up open; it is expected to fire only once.
    reader.askForPassword(&root, [&](bool opened) { answers << opened; });

    AlertController *alert = presentedAlert();
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->textFields().size(), 1);
    EXPECT_EQ(alert->textFields().first()->echoMode(), QLineEdit::Password);
    QTest::keyClicks(alert->textFields().first(), QStringLiteral("guess"));
    // The wrong guess is submitted through the alert's Open action.
    ASSERT_TRUE(alert->pressAction(QStringLiteral("Open")));

    // The password is tried in the background; the same alert comes back.
    ASSERT_TRUE(waitUntil([&] { return presentedAlert() && presentedAlert()->message().contains("incorrect"); }));
    alert = presentedAlert();
    ASSERT_TRUE(alert) << "a wrong password asks again";
    EXPECT_TRUE(alert->message().contains(QLatin1String("incorrect")));
    // A wrong password does not call the callback; the reader asks again instead.
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_FALSE(reader.isOpen());
    // setText replaces the wrong guess rather than appending to it.
    alert->textFields().first()->setText(QStringLiteral("s3cret"));
    ASSERT_TRUE(alert->pressAction(QStringLiteral("Open")));

    ASSERT_TRUE(waitUntil([&] { return !answers.isEmpty(); }));
    EXPECT_FALSE(root.presentedViewController());
    // Exactly one answer, true, arrives once the right password is accepted and the alert is gone.
    EXPECT_EQ(answers, QList<bool>{true});
    EXPECT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.document()->pageCount(), 2);
}

TEST_F(PdfReaderTest, CancellingThePasswordOpensNothing)
{
    const QString plain = makePdf(QStringLiteral("plain.pdf"), 1);
    const QString locked = docPath(QStringLiteral("locked.pdf"));
    if (!encryptPdf(plain, locked, QStringLiteral("pw")))
        GTEST_SKIP() << "qpdf is needed to make a protected PDF";
    showRoot(&root);
    PdfReaderViewController reader;
    ASSERT_EQ(openAndWait(reader, locked), PdfReaderViewController::OpenResult::NeedsPassword);
    QList<bool> answers;
    reader.askForPassword(&root, [&](bool opened) { answers << opened; });
    ASSERT_TRUE(presentedAlert());
    presentedAlert()->textFields().first()->setText(QStringLiteral("pw"));
    // Cancel wins even though the right password was typed: the answer is false and nothing opens.
    ASSERT_TRUE(presentedAlert()->pressAction(QStringLiteral("Cancel")));
    EXPECT_FALSE(root.presentedViewController());
    EXPECT_EQ(answers, QList<bool>{false});
    EXPECT_FALSE(reader.isOpen());
}

TEST_F(PdfReaderTest, DoneCallsBackAndExportAndMailShowOnlyWhenEnabled)
{
    const QString path = makePdf(QStringLiteral("doc.pdf"), 2);
    showRoot(&root);
    auto *reader = new PdfReaderViewController;
    ASSERT_EQ(openAndWait(*reader, path), PdfReaderViewController::OpenResult::Opened);
    QStringList calls;
    // The handler dismisses the reader itself, so the Done button closes the screen only through
    // it.
    reader->setCloseHandler([&](PdfReaderViewController *r) {
        calls << QStringLiteral("close");
        r->dismiss(false);
    });
    reader->setExportHandler([&](const QString &p) { calls << QStringLiteral("export ") + p; });
    reader->setMailHandler([&](const QString &p) { calls << QStringLiteral("mail ") + p; });
    // The QPointer turns null once the dismissed reader is deleted, which the last check waits
    // for.
    QPointer<PdfReaderViewController> guard(reader);
    ASSERT_TRUE(root.present(reader, false));

    const auto button = [&](const char *name) { return reader->view()->findChild<QToolButton *>(name); };
    ASSERT_TRUE(button("pdfPrintButton") && button("pdfExportButton") && button("pdfMailButton"));
    EXPECT_TRUE(button("pdfPrintButton")->isVisible());
    // Export and Mail are hidden until enabled, while Print starts out shown.
    EXPECT_FALSE(button("pdfExportButton")->isVisible());
    EXPECT_FALSE(button("pdfMailButton")->isVisible());
    reader->setPrintEnabled(false);
    EXPECT_FALSE(button("pdfPrintButton")->isVisible());
    reader->setExportEnabled(true);
    reader->setMailEnabled(true);
    ASSERT_TRUE(button("pdfExportButton")->isVisible());
    QTest::mouseClick(button("pdfExportButton"), Qt::LeftButton);
    QTest::mouseClick(button("pdfMailButton"), Qt::LeftButton);
    QTest::mouseClick(button("pdfDoneButton"), Qt::LeftButton);

    // Each handler receives the document's path, and the calls arrive in the order the buttons
    // were clicked.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("export ") + path, QStringLiteral("mail ") + path,
                                  QStringLiteral("close")}));
    EXPECT_FALSE(root.presentedViewController());
    EXPECT_TRUE(waitUntil([&] { return guard.isNull(); }));
}

TEST_F(PdfReaderTest, EscapeClosesThroughTheCloseHandlerAndWithoutOneDismisses)
{
    const QString path = makePdf(QStringLiteral("doc.pdf"), 1);
    showRoot(&root);
    auto *reader = new PdfReaderViewController;
    ASSERT_EQ(openAndWait(*reader, path), PdfReaderViewController::OpenResult::Opened);
    int closes = 0;
    reader->setCloseHandler([&](PdfReaderViewController *) { ++closes; });
    ASSERT_TRUE(root.present(reader, false));
    // Presenting the reader gives the page view the focus, so Escape reaches it without a click.
    ASSERT_EQ(QApplication::focusWidget(), reader->pageView());
    QTest::keyClick(reader->pageView(), Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(root.presentedViewController(), reader); // the handler decides

    // With the handler cleared, Escape dismisses the reader directly.
    reader->setCloseHandler({});
    QTest::keyClick(reader->pageView(), Qt::Key_Escape);
    EXPECT_FALSE(root.presentedViewController());
}

TEST_F(PdfReaderTest, SearchFindsTheWordOnPageTwoAndShowsThatPage)
{
    const QString path = makePdf(QStringLiteral("search.pdf"), 5);
    showRoot(&root);
    auto *reader = new PdfReaderViewController;
    ASSERT_EQ(openAndWait(*reader, path), PdfReaderViewController::OpenResult::Opened);
    ASSERT_TRUE(root.present(reader, false));
    auto *field = reader->view()->findChild<QLineEdit *>(QStringLiteral("pdfSearchField"));
    ASSERT_TRUE(field);
    QTest::keyClicks(field, kNeedle);
    // Return in the search field starts the search.
    QTest::keyClick(field, Qt::Key_Return);

    PdfSearchModel *model = reader->searchModel();
    ASSERT_TRUE(waitUntil([&] { return model->rowCount({}) > 0; }));
    // The first result becomes current by itself once results arrive.
    ASSERT_TRUE(waitUntil([&] { return reader->currentSearchResult() == 0; }));
    for (int page = 0; page < 5; ++page)
        EXPECT_EQ(model->resultsOnPage(page).size(), page == 1 ? 1 : 0) << "page " << page;
    EXPECT_EQ(reader->pageView()->currentPage(), 1);
    EXPECT_TRUE(reader->pageView()->pageRect(1).intersects(reader->pageView()->viewport()->rect()));

    // A word on every page: the search goes through all of them.
    reader->search(QStringLiteral("haystack"));
    EXPECT_TRUE(waitUntil([&] { return model->rowCount({}) == 5; }));
    // Steps wrap around five results: from 0, Next gives 1, then Previous gives 0, and Previous
    // again gives 4.
    reader->showNextResult();
    EXPECT_EQ(reader->currentSearchResult(), 1);
    reader->showPreviousResult();
    reader->showPreviousResult();
    EXPECT_EQ(reader->currentSearchResult(), 4);
    root.dismiss(false);
}

TEST_F(PdfReaderTest, PrintingRendersThePagesOfThePrintersRange)
{
    const QString path = makePdf(QStringLiteral("print.pdf"), 4);
    PdfReaderViewController reader;
    ASSERT_EQ(openAndWait(reader, path), PdfReaderViewController::OpenResult::Opened);
    struct Case {
        const char *name;
        int from, to;
        int expectedPages;
    };
    // A start of 0 leaves the printer's range unset, so all four pages print; pages 2 to 3 print
    // two.
    for (const Case &c : {Case{"all", 0, 0, 4}, Case{"pages 2 to 3", 2, 3, 2}}) {
        SCOPED_TRACE(c.name);
        // Each case writes its own output file, named by the page count it expects.
        const QString output = docPath(QStringLiteral("printed-%1.pdf").arg(c.expectedPages));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(output);
        if (c.from > 0) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(c.from, c.to);
        }
        EXPECT_FALSE(PdfPrinting::printDocument(reader.document(), &printer).isError());
        QPdfDocument printed;
        ASSERT_EQ(printed.load(output), QPdfDocument::Error::None);
        EXPECT_EQ(printed.pageCount(), c.expectedPages);
    }
    QPdfDocument none;
    QPrinter printer;
    printer.setOutputFileName(docPath(QStringLiteral("never.pdf")));
    // A document that never loaded must be reported as an error.
    EXPECT_TRUE(PdfPrinting::printDocument(&none, &printer).isError());
}

TEST_F(PdfReaderTest, AFileTheEngineHangsOnIsRefusedAndVerdictsAreKeptUntilTheFileChanges)
{
    // A short limit makes the checker give up on the hanging file in 1.5 seconds instead of the
    // 5-second default.
    platform::PdfCheck::setTimeLimitMs(1500);
    const QString hostile = makeFile(QStringLiteral("loop.pdf"), selfContainingPageTree());
    const QString good = makePdf(QStringLiteral("good.pdf"), 2);
    // The watchdog checks that the main loop kept answering while the checker ran.
    MainLoopWatchdog watchdog;
    {
        PdfReaderViewController reader;
        EXPECT_EQ(openAndWait(reader, hostile), PdfReaderViewController::OpenResult::Failed);
        EXPECT_FALSE(reader.isOpen());
        EXPECT_TRUE(reader.errorText().contains(QLatin1String("loop.pdf")));
        EXPECT_TRUE(reader.errorText().contains(QLatin1String("cannot be opened"))) << reader.errorText().toStdString();
        // After a refusal the same reader can still open a good file.
        EXPECT_EQ(openAndWait(reader, good), PdfReaderViewController::OpenResult::Opened);
    }
    EXPECT_MAIN_LOOP_ANSWERED(watchdog);

    // Known files are answered from what was found, without the helper...
    platform::PdfCheck::setProgram(home() + QStringLiteral("/no-such-checker"));
    PdfReaderViewController reader;
    EXPECT_EQ(openAndWait(reader, hostile), PdfReaderViewController::OpenResult::Failed);
    // The kept verdict for the hanging file carries its own wording.
    EXPECT_TRUE(reader.errorText().contains(QLatin1String("did not finish"))) << reader.errorText().toStdString();
    EXPECT_EQ(openAndWait(reader, good), PdfReaderViewController::OpenResult::Opened);
    // ...until a file changes: it is checked again (and here cannot be).
    {
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::Append));
        // Appending changes the file, so its earlier verdict no longer applies and the missing
        // checker must be run again.
        file.write("% appended\n");
    }
    EXPECT_EQ(openAndWait(reader, good), PdfReaderViewController::OpenResult::Failed);
    EXPECT_TRUE(reader.errorText().contains(QLatin1String("could not be run"))) << reader.errorText().toStdString();
}

TEST_F(PdfReaderTest, ALongDocumentOpensPagesThroughAndClosesWithoutStallingTheWindow)
{
    // A thousand pages test that opening, paging, search and closing stay responsive at scale.
    const QString path = makePdf(QStringLiteral("long.pdf"), 1000);
    showRoot(&root);
    MainLoopWatchdog watchdog;
    watchdog.setPhase(QStringLiteral("opening"));
    auto *reader = new PdfReaderViewController;
    const QPointer<PdfReaderViewController> guard(reader);
    ASSERT_EQ(openAndWait(*reader, path), PdfReaderViewController::OpenResult::Opened);
    ASSERT_TRUE(root.present(reader, false));
    EXPECT_EQ(reader->pageView()->pageCount(), 1000);
    EXPECT_TRUE(waitUntil([&] { return reader->pageView()->isPageRendered(0); }, 10000));

    watchdog.setPhase(QStringLiteral("paging through with the page list shown"));
    reader->setPageListVisible(true);
    // Jumps go far apart and out of order, with the page list shown, so thumbnails and pages are
    // rendered away from the start.
    for (const int page : {250, 999, 500, 3}) {
        reader->goToPage(page);
        EXPECT_EQ(reader->pageView()->currentPage(), page);
        EXPECT_TRUE(waitUntil([&] { return reader->pageView()->isPageRendered(page); }, 10000)) << page;
    }

    watchdog.setPhase(QStringLiteral("searching a word on every page"));
    reader->search(QStringLiteral("haystack"));
    // Searching all thousand pages may take up to 60 seconds; the watchdog still requires the main
    // loop to keep answering.
    EXPECT_TRUE(waitUntil([&] { return !reader->searchModel()->isSearching(); }, 60000));
    // One hit per page, including the last one at index 999.
    EXPECT_EQ(reader->searchModel()->rowCount(), 1000);
    EXPECT_EQ(reader->searchModel()->resultsOnPage(999).size(), 1);

    watchdog.setPhase(QStringLiteral("closing"));
    reader->close();
    EXPECT_TRUE(waitUntil([&] { return !root.presentedViewController(); }));
    // Lets deferred deletion and pending work run before the watchdog's verdict is checked.
    pumpEvents(100);
    EXPECT_MAIN_LOOP_ANSWERED(watchdog);
}
