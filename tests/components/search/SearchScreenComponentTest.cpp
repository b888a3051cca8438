// The search screen component on its own: its history file and how the text
// reaches the delegate.
#include "components/search/SearchHistory.h"
#include "components/search/SearchViewController.h"

#include "platform/ui/Application.h"

#include "support/TestHome.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

// Keeps the history file in the test's home folder; write() replaces its contents so the reader
// can be fed prepared bytes.
class SearchHistoryTest : public TestHome {
protected:
    QString historyFile() const { return home() + "/history"; }
    void write(const QByteArray &content)
    {
        QFile file(historyFile());
        // An ASSERT in a void helper only returns from the helper, so the calling test goes on
        // after a failed open.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
};

TEST_F(SearchHistoryTest, NewestFirstWithoutRepeatsLimitedAndKeptAcrossReads)
{
    SearchHistory history(historyFile(), 3);
    EXPECT_TRUE(history.entries().isEmpty()); // no file yet
    // With a limit of 3: the blank entry is dropped, "PDF" replaces "pdf" whatever the case and
    // moves to the front, and "zip" then pushes out "report", leaving zip, PDF, Résumé.
    for (const char *text : {"pdf", "report", "  ", "Résumé", "PDF", "zip"})
        EXPECT_TRUE(history.add(QString::fromUtf8(text)));
    EXPECT_EQ(history.entries(), (QStringList{"zip", "PDF", "Résumé"}));
    // A fresh reader on the same file sees the same list, so each add was saved.
    EXPECT_EQ(SearchHistory(historyFile(), 3).entries(), history.entries());
    EXPECT_TRUE(history.clear());
    EXPECT_TRUE(SearchHistory(historyFile()).entries().isEmpty());
}

TEST_F(SearchHistoryTest, HostileFilesAndTextsAreReadSafely)
{
    struct Case {
        const char *what;
        QByteArray file;
        QStringList expected;
    };
    const QByteArray tooLong(SearchHistory::MaxLength + 1, 'x');
    // Lines are trimmed, blank lines skipped and a later repeat differing only in case dropped, so
    // " a ", "A", "b" give a, b. A line longer than MaxLength is skipped whole. Undecodable bytes
    // and a NUL are kept, as QString::fromUtf8 decodes them.
    const Case cases[] = {
        {"empty file", "", {}},
        {"blank lines and repeats", "\n\n a \nA\n\nb\n", {"a", "b"}},
        {"a line longer than a search", tooLong + "\nok\n", {"ok"}},
        {"invalid UTF-8 and NUL", QByteArray("\xff\xfe\n") + QByteArray("x\0y", 3) + "\nfine\n",
         {QString::fromUtf8("\xff\xfe"), QString::fromUtf8(QByteArray("x\0y", 3)), "fine"}},
    };
    for (const Case &c : cases) {
        write(c.file);
        EXPECT_EQ(SearchHistory(historyFile()).entries(), c.expected) << c.what;
    }
    // A search with line breaks stays one line.
    write("");
    SearchHistory history(historyFile());
    // The newline is saved as a space, so the entry stays on one line of the file.
    history.add("two\nlines");
    EXPECT_EQ(SearchHistory(historyFile()).entries(), QStringList{"two lines"});
    // An unwritable place keeps the history in memory and says so.
    SearchHistory nowhere(home() + "/missing/folder/history");
    // add returns false when the file cannot be written, yet the entry is kept in memory.
    EXPECT_FALSE(nowhere.add("kept"));
    EXPECT_EQ(nowhere.entries(), QStringList{"kept"});
}

namespace {
// Collects every text the search screen reports, in order.
struct Recorder : SearchViewControllerDelegate {
    QStringList texts;
    void searchViewControllerSearchTextDidChange(SearchViewController *, const QString &text) override
    {
        texts << text;
    }
};
} // namespace

TEST_F(SearchHistoryTest, TypingChipsAndHistoryReachTheDelegateAndChosenSearchesAreKept)
{
    platform::Application::shared().setAnimationsEnabled(false);
    Recorder recorder;
    SearchViewController screen;
    screen.setDelegate(&recorder);
    screen.setChips({"PDF", "TXT"});
    screen.setHistoryPath(historyFile());
    // Calling view() loads the screen, so the chips, the bar and the history list exist.
    screen.view();
    ASSERT_EQ(screen.chipButtons().size(), 2);
    EXPECT_EQ(screen.searchBar()->placeholderText(), "Search");

    screen.searchBar()->setText("re");
    screen.searchBar()->setText("rep");
    screen.chipButtons().at(1)->click();
    EXPECT_EQ(recorder.texts, (QStringList{"re", "rep", "TXT"}));
    EXPECT_EQ(screen.history(), QStringList{"TXT"}); // typing alone keeps nothing
    Q_EMIT screen.searchBar()->returnPressed();
    screen.setText("rep");
    // Return keeps the bar's text as a search, newest first, so "rep" goes before "TXT".
    Q_EMIT screen.searchBar()->returnPressed();
    EXPECT_EQ(screen.history(), (QStringList{"rep", "TXT"}));

    // With the bar empty the history shows; choosing an item searches it.
    screen.setText("");
    ASSERT_TRUE(screen.historyView()->isVisibleTo(screen.view()));
    recorder.texts.clear();
    // Item 1 is "TXT", the older entry; choosing it searches it and moves it to the front of the
    // saved file.
    screen.historyView()->itemClicked(screen.historyView()->item(1));
    EXPECT_EQ(recorder.texts, QStringList{"TXT"});
    EXPECT_EQ(SearchHistory(historyFile()).entries(), (QStringList{"TXT", "rep"}));
}
