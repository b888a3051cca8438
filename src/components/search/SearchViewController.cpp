/*
 * Drives a search screen built lazily in loadView. The bar's textChanged signal feeds textEdited,
 * which chooses between the history list and the results host and tells the delegate. Return, chip
 * taps, history taps and closing the screen all end in submit, which stores the text in the
 * SearchHistory and refills the history list. Setters called before the view exists only store
 * their values, which loadView and the rebuild methods read later; every widget pointer stays null
 * until the view loads, so each method checks the one it touches.
 */
#include "SearchViewController.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

using platform::L;

SearchViewController::SearchViewController(QObject *parent) : platform::ViewController(parent)
{
    m_placeholder = L("Search");
    // The Cancel item is made in the constructor, so the navigation item carries it before the
    // view is ever loaded.
    m_cancel = new platform::BarButtonItem(
        L("Cancel"), [this](platform::BarButtonItem *) { cancel(); }, this);
    navigationItem()->setRightBarButtonItem(m_cancel);
}

QWidget *SearchViewController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("searchScreen"));
    auto *column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bar = new QLineEdit(root);
    m_bar->setObjectName(QStringLiteral("searchBar"));
    m_bar->setPlaceholderText(m_placeholder);
    m_bar->setClearButtonEnabled(true);
    // Names are typed as they are: no corrections, no capitals added.
    m_bar->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhPreferLatin);
    // The filter lets eventFilter send the text again on focus and pass the Down key on into the
    // results.
    m_bar->installEventFilter(this);
    // Every change, whether typed or set through setText, reaches textEdited; Return only submits.
    connect(m_bar, &QLineEdit::textChanged, this, &SearchViewController::textEdited);
    connect(m_bar, &QLineEdit::returnPressed, this, &SearchViewController::submit);
    auto *barRow = new QHBoxLayout;
    barRow->setContentsMargins(8, 8, 8, 4);
    barRow->addWidget(m_bar);
    column->addLayout(barRow);

    auto *chipScroll = new QScrollArea(root);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setFixedHeight(40);
    m_chipRow = new QWidget;
    new QHBoxLayout(m_chipRow);
    m_chipRow->layout()->setContentsMargins(8, 2, 8, 2);
    chipScroll->setWidget(m_chipRow);
    column->addWidget(chipScroll);

    m_suggestionView = new QListWidget(root);
    m_suggestionView->setObjectName(QStringLiteral("searchSuggestions"));
    m_suggestionView->setFrameShape(QFrame::NoFrame);
    // At most one row tall; it stays hidden until setSuggestions has rows and the bar has text.
    m_suggestionView->setMaximumHeight(32);
    m_suggestionView->hide();
    connect(m_suggestionView, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // A suggestion names the text it was made for.
        setText(item->data(Qt::UserRole).toString());
        submit();
    });
    column->addWidget(m_suggestionView);

    auto *below = new QWidget(root);
    // Two pages share the space below the bar: the history list and the host of the results view.
    // showHistoryOrResults switches between them.
    m_stack = new QStackedLayout(below);
    m_historyView = new QListWidget(below);
    m_historyView->setObjectName(QStringLiteral("searchHistory"));
    m_historyView->setFrameShape(QFrame::NoFrame);
    connect(m_historyView, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { chooseHistoryItem(item->text()); });
    m_stack->addWidget(m_historyView);
    m_resultsHost = new QWidget(below);
    auto *hostLayout = new QVBoxLayout(m_resultsHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_resultsHost);
    column->addWidget(below, 1);

    platform::Theme::applyStyleSheet(root, QStringLiteral("QPushButton#searchChip{color:@tint;border:1px solid "
                                                          "@tint;border-radius:12px;padding:2px 10px;}"));
    // Chips, history and a results screen set before the view loaded are put in now; then the page
    // is chosen from the current text and history.
    rebuildChips();
    rebuildHistory();
    if (m_results)
        hostLayout->addWidget(m_results->view());
    showHistoryOrResults();
    return root;
}

void SearchViewController::setResultsController(platform::ViewController *results)
{
    m_results = results;
    if (!results)
        return;
    addChildViewController(results);
    // A controller set before loading is added by loadView instead; this covers one set
    // afterwards.
    if (isViewLoaded())
        m_resultsHost->layout()->addWidget(results->view());
}

void SearchViewController::setChips(const QStringList &chips)
{
    m_chips = chips;
    rebuildChips();
}

void SearchViewController::setPlaceholder(const QString &text)
{
    m_placeholder = text;
    if (m_bar)
        m_bar->setPlaceholderText(text);
}

void SearchViewController::setSuggestions(const QStringList &suggestions)
{
    m_suggestions = suggestions;
    if (!m_suggestionView)
        return;
    m_suggestionView->clear();
    for (const QString &s : suggestions) {
        auto *item = new QListWidgetItem(s, m_suggestionView);
        item->setData(Qt::UserRole, text());
    }
    // The list is hidden when there are no rows or the bar is empty, e.g. for suggestions that
    // arrive after the text was cleared.
    m_suggestionView->setVisible(!suggestions.isEmpty() && !text().isEmpty());
}

void SearchViewController::setHistoryPath(const QString &path)
{
    m_history.setPath(path);
    rebuildHistory();
}

QString SearchViewController::text() const { return m_bar ? m_bar->text() : QString(); }

void SearchViewController::setText(const QString &text)
{
    // Forces the view to load so m_bar exists.
    view();
    // QLineEdit emits textChanged only on a real change, so setting the same text would be silent.
    // Calling textEdited directly still picks the page and tells the delegate.
    if (m_bar->text() == text)
        textEdited(text); // the same text is searched again
    else
        m_bar->setText(text);
}

void SearchViewController::chooseChip(const QString &chip)
{
    setText(chip);
    submit();
}

void SearchViewController::chooseHistoryItem(const QString &item)
{
    setText(item);
    submit();
}

void SearchViewController::submit()
{
    // Whitespace-only text is not stored. Other text is stored as typed, untrimmed, and
    // SearchHistory moves a repeat to the front.
    if (!text().trimmed().isEmpty()) {
        m_history.add(text());
        rebuildHistory();
    }
}

void SearchViewController::cancel() { dismiss(true); }

void SearchViewController::textEdited(const QString &text)
{
    showHistoryOrResults();
    // Clearing the bar also drops stale suggestions and hides their list.
    if (text.isEmpty())
        setSuggestions({});
    if (m_delegate)
        m_delegate->searchViewControllerSearchTextDidChange(this, text);
}

void SearchViewController::showHistoryOrResults()
{
    if (!m_stack)
        return;
    // The history while nothing is typed and there are searches to offer.
    const bool history = text().isEmpty() && !m_history.entries().isEmpty();
    // With empty text but no stored searches the results page shows instead, e.g. while the
    // history file is missing.
    m_stack->setCurrentWidget(history ? static_cast<QWidget *>(m_historyView) : m_resultsHost);
}

void SearchViewController::rebuildChips()
{
    if (!m_chipRow)
        return;
    // The old buttons are deleted and every layout item is taken out, including the trailing
    // stretch, so repeated calls pile up neither stretches nor stale chips.
    qDeleteAll(m_chipButtons);
    m_chipButtons.clear();
    auto *row = static_cast<QHBoxLayout *>(m_chipRow->layout());
    while (QLayoutItem *item = row->takeAt(0))
        delete item;
    for (const QString &chip : std::as_const(m_chips)) {
        auto *button = new QPushButton(chip, m_chipRow);
        button->setObjectName(QStringLiteral("searchChip"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        // The chip text is captured by value, so each button keeps choosing its own text even
        // after m_chips changes.
        connect(button, &QPushButton::clicked, this, [this, chip] { chooseChip(chip); });
        row->addWidget(button);
        m_chipButtons << button;
    }
    row->addStretch(1);
}

void SearchViewController::rebuildHistory()
{
    if (!m_historyView)
        return;
    m_historyView->clear();
    // The page is checked again after refilling, since the first stored search makes the history
    // page eligible.
    m_historyView->addItems(m_history.entries());
    showHistoryOrResults();
}

void SearchViewController::viewDidAppear(bool animated)
{
    platform::ViewController::viewDidAppear(animated);
    if (m_bar)
        m_bar->setFocus();
}

void SearchViewController::viewWillDisappear(bool animated)
{
    // Submitting before the base call keeps any text left in the bar when the screen closes.
    submit();
    platform::ViewController::viewWillDisappear(animated);
}

bool SearchViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Results again when the bar regains focus.
    if (watched == m_bar && event->type() == QEvent::FocusIn && !m_bar->text().isEmpty() && m_delegate)
        m_delegate->searchViewControllerSearchTextDidChange(this, m_bar->text());
    // Down from the bar goes on into the results (the keyboard's way to choose one).
    if (watched == m_bar && event->type() == QEvent::KeyPress && m_results && m_results->isViewLoaded() &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down && m_results->view()->isVisible()) {
        // Focus goes to the first visible, enabled descendant that takes strong focus. Returning
        // true stops the bar from also handling Down; when no such widget is found the key falls
        // through to the base filter.
        for (QWidget *w : m_results->view()->findChildren<QWidget *>())
            if (w->focusPolicy() == Qt::StrongFocus && w->isVisible() && w->isEnabled()) {
                w->setFocus(Qt::TabFocusReason);
                return true;
            }
    }
    return platform::ViewController::eventFilter(watched, event);
}

QList<platform::ViewController *> SearchViewController::appearanceChildren() const
{
    // Only the results screen follows this one's appearance; when none is set the list is empty.
    if (m_results)
        return {m_results.data()};
    return {};
}
