#pragma once

#include "SearchHistory.h"

#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class QWidget;
class SearchViewController;
namespace platform {
class BarButtonItem;
}

// Who hears the text of a search screen.
class SearchViewControllerDelegate {
public:
    virtual ~SearchViewControllerDelegate() = default;
    // Every change of the text, and every chip or history choice.
    virtual void searchViewControllerSearchTextDidChange(SearchViewController *screen, const QString &text) = 0;
};

/*
 * A search screen: a search bar, a row of suggestion chips, suggestions for
 * the text typed, the history of searches (while the bar is empty), and a
 * results screen embedded below the bar. Every change of the text goes to
 * the delegate at once (results appear while typing), and again when the bar
 * regains focus; a chip or a history item becomes the text. A search is kept
 * in the history when it is submitted (Return), chosen, or when the screen
 * closes with text in the bar. "Cancel" closes the screen.
 */
class SearchViewController : public platform::ViewController {
    Q_OBJECT
public:
    explicit SearchViewController(QObject *parent = nullptr);

    void setDelegate(SearchViewControllerDelegate *delegate) { m_delegate = delegate; }
    // The screen shown below the bar; the search screen becomes its parent.
    void setResultsController(platform::ViewController *results);
    platform::ViewController *resultsController() const { return m_results; }

    void setChips(const QStringList &chips);
    QStringList chips() const { return m_chips; }
    void setPlaceholder(const QString &text);
    // Texts offered under the bar for the text typed.
    void setSuggestions(const QStringList &suggestions);
    QStringList suggestions() const { return m_suggestions; }
    // Where the history is kept; read at once.
    void setHistoryPath(const QString &path);
    QString historyPath() const { return m_history.path(); }
    QStringList history() const { return m_history.entries(); }

    QString text() const;
    // Sets the bar's text as if typed (the delegate hears it).
    void setText(const QString &text);
    // Chooses a chip or a history item by its text.
    void chooseChip(const QString &chip);
    void chooseHistoryItem(const QString &item);
    // Keeps the text in the history.
    void submit();
    void cancel();

    QLineEdit *searchBar() const { return m_bar; }
    QListWidget *historyView() const { return m_historyView; }
    QList<QPushButton *> chipButtons() const { return m_chipButtons; }

protected:
    QWidget *loadView() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The results screen appears and disappears with this one.
    QList<platform::ViewController *> appearanceChildren() const override;

private:
    void textEdited(const QString &text);
    void showHistoryOrResults();
    void rebuildChips();
    void rebuildHistory();

    SearchViewControllerDelegate *m_delegate = nullptr;
    QPointer<platform::ViewController> m_results;
    QStringList m_chips;
    QStringList m_suggestions;
    QString m_placeholder;
    SearchHistory m_history;

    QLineEdit *m_bar = nullptr;
    QWidget *m_chipRow = nullptr;
    QList<QPushButton *> m_chipButtons;
    QListWidget *m_suggestionView = nullptr;
    QListWidget *m_historyView = nullptr;
    QWidget *m_resultsHost = nullptr;
    QStackedLayout *m_stack = nullptr;
    platform::BarButtonItem *m_cancel = nullptr;
};
