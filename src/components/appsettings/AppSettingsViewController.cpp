/*
 * Builds a settings screen from one property-list page of specifiers. readPage filters the page
 * into rows at construction. loadView lays out group headers, footers and cells, keeping the
 * widgets in maps keyed by setting key. refreshValues pushes each stored-or-default value into its
 * widget. changeValue stores the value, synchronizes, refreshes and posts
 * SettingChangedNotification. Child panes open further controllers on sibling files of the same
 * bundle folder, and the key-based accessors call view() first so the widgets exist.
 */
#include "AppSettingsViewController.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Plist.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Cell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Theme.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using platform::L;
using platform::Theme;
using platform::UserDefaults;

namespace {

// Shared by the settings rows and the rows of the multi-value list.
constexpr int kRowHeight = 44;

// The list of a multi-value row: one row per title, the current one checked;
// a tap stores that value and goes back.
class MultiValueScreen : public platform::ViewController {
public:
    // When no value matches, `current` is -1 and no row shows a checkmark.
    MultiValueScreen(const QStringList &titles, int current, std::function<void(int)> chosen)
        : m_titles(titles), m_current(current), m_chosen(std::move(chosen))
    {}

protected:
    QWidget *loadView() override
    {
        auto *view = new QWidget;
        Theme::applyStyleSheet(view, QStringLiteral("QWidget{background:@background;}"));
        auto *layout = new QVBoxLayout(view);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        for (int i = 0; i < m_titles.size(); ++i) {
            auto *cell = new platform::Cell(platform::Cell::Layout::Row, view);
            cell->setTitle(m_titles.at(i));
            cell->setFixedHeight(kRowHeight);
            cell->setAccessory(i == m_current ? platform::Cell::Accessory::Checkmark
                                              : platform::Cell::Accessory::None);
            QObject::connect(cell, &platform::Cell::tapped, this, [this, i] {
                // The choice is stored before the pop. Without a navigation controller the value
                // is still stored, but the list stays on screen.
                m_chosen(i);
                if (platform::NavigationController *nav = navigationController())
                    nav->popViewController(true);
            });
            layout->addWidget(cell);
        }
        layout->addStretch(1);
        return view;
    }

private:
    QStringList m_titles;
    int m_current;
    std::function<void(int)> m_chosen;
};

// An unknown name returns Group with `known` false; the caller drops such specifiers, so that
// Group is never used.
AppSettingsViewController::RowType typeOf(const QString &name, bool *known)
{
    using T = AppSettingsViewController::RowType;
    *known = true;
    if (name == QLatin1String("PSGroupSpecifier"))
        return T::Group;
    if (name == QLatin1String("PSToggleSwitchSpecifier"))
        return T::Toggle;
    if (name == QLatin1String("PSMultiValueSpecifier"))
        return T::MultiValue;
    if (name == QLatin1String("PSTextFieldSpecifier"))
        return T::TextField;
    if (name == QLatin1String("PSTitleValueSpecifier"))
        return T::TitleValue;
    if (name == QLatin1String("PSChildPaneSpecifier"))
        return T::ChildPane;
    *known = false;
    return T::Group;
}

// Values of a property list compare by what they say (1 == 1.0, "1" != 1).
bool sameValue(const QVariant &a, const QVariant &b)
{
    // Pairs that mix text and non-text are rejected here. Only two texts or two non-texts reach
    // QVariant's own comparison.
    const bool aText = a.typeId() == QMetaType::QString, bText = b.typeId() == QMetaType::QString;
    if (aText != bText)
        return false;
    return a == b;
}

} // namespace

AppSettingsViewController::AppSettingsViewController(const QString &bundlePath, const QString &page, QObject *parent)
    : platform::ViewController(parent), m_bundle(bundlePath), m_page(page)
{
    // The page is read once. On failure the rows stay empty and loadView shows m_error.
    m_rows = readPage(pagePath(), &m_error);
    setTitle(L("Settings"));
}

QString AppSettingsViewController::pagePath() const { return m_bundle + QLatin1Char('/') + m_page; }

QList<AppSettingsViewController::Row> AppSettingsViewController::readPage(const QString &path, QString *error)
{
    QList<Row> rows;
    platform::Error readError;
    const auto plist = platform::Plist::readFile(path, &readError);
    // Only an unreadable file or a root that is not a dictionary sets the error. A missing or
    // empty PreferenceSpecifiers list gives no rows and no error.
    if (!plist || plist->typeId() != QMetaType::QVariantMap) {
        if (error)
            *error = L("The settings page %1 cannot be read.").arg(QFileInfo(path).fileName());
        return rows;
    }
    for (const QVariant &item : plist->toMap().value(QStringLiteral("PreferenceSpecifiers")).toList()) {
        const QVariantMap specifier = item.toMap();
        bool known = false;
        Row row;
        row.type = typeOf(specifier.value(QStringLiteral("Type")).toString(), &known);
        if (!known)
            continue;
        row.title = specifier.value(QStringLiteral("Title")).toString();
        row.key = specifier.value(QStringLiteral("Key")).toString();
        row.defaultValue = specifier.value(QStringLiteral("DefaultValue"));
        // Set only when present; otherwise the Row keeps its initial values.
        if (specifier.contains(QStringLiteral("TrueValue")))
            row.trueValue = specifier.value(QStringLiteral("TrueValue"));
        if (specifier.contains(QStringLiteral("FalseValue")))
            row.falseValue = specifier.value(QStringLiteral("FalseValue"));
        for (const QVariant &t : specifier.value(QStringLiteral("Titles")).toList())
            row.titles << t.toString();
        row.values = specifier.value(QStringLiteral("Values")).toList();
        row.file = specifier.value(QStringLiteral("File")).toString();
        row.footer = specifier.value(QStringLiteral("FooterText")).toString();
        row.secure = specifier.value(QStringLiteral("IsSecure")).toBool();
        // A row that changes a value needs its key; a list needs one title per value.
        const bool needsKey = row.type == RowType::Toggle || row.type == RowType::MultiValue ||
                              row.type == RowType::TextField || row.type == RowType::TitleValue;
        // Invalid rows are dropped without any message.
        if (needsKey && row.key.isEmpty())
            continue;
        // For example, Titles [A, B] with Values [1, 2, 3] drops the row.
        if (row.type == RowType::MultiValue && (row.values.isEmpty() || row.titles.size() != row.values.size()))
            continue;
        // The file must be a plain name: "", "sub/x.plist", ".x" and ".." are dropped, so pagePath
        // stays a direct entry of the bundle folder.
        if (row.type == RowType::ChildPane &&
            (row.file.isEmpty() || row.file.contains(QLatin1Char('/')) || row.file.startsWith(QLatin1Char('.'))))
            continue;
        rows << row;
    }
    return rows;
}

void AppSettingsViewController::setShowDoneButton(bool show)
{
    m_showDone = show;
    // Each call replaces or removes the right button.
    navigationItem()->setRightBarButtonItem(
        show ? new platform::BarButtonItem(platform::BarButtonItem::SystemItem::Done,
                                           [this](platform::BarButtonItem *) { pressDone(); }, this)
             : nullptr);
}

void AppSettingsViewController::setShowCreditsFooter(bool show)
{
    m_showCredits = show;
    // m_credits exists only after loadView; before that, loadView applies the stored flag itself.
    if (m_credits)
        m_credits->setVisible(show);
}

QString AppSettingsViewController::creditsText() const
{
    return L("Built with Qt %1").arg(QString::fromLatin1(qVersion()));
}

QVariant AppSettingsViewController::currentValue(const Row &row) const
{
    const QVariant stored = UserDefaults::standard().objectForKey(row.key);
    // A key that was never stored gives an invalid variant, so the row's default is used.
    return stored.isValid() ? stored : row.defaultValue;
}

platform::Cell *AppSettingsViewController::makeRowCell(const Row &row)
{
    auto *cell = new platform::Cell(platform::Cell::Layout::Row);
    cell->setTitle(row.title);
    cell->setFixedHeight(kRowHeight);
    switch (row.type) {
    case RowType::Toggle: {
        auto *toggle = new platform::Switch;
        cell->addTaggedSubview(1, toggle);
        m_switches.insert(row.key, toggle);
        // The stored value is the row's trueValue or falseValue exactly as the page gives it.
        connect(toggle, &platform::Switch::toggled, this,
                [this, row](bool on) { changeValue(row.key, on ? row.trueValue : row.falseValue); });
        break;
    }
    case RowType::MultiValue:
        cell->setAccessory(platform::Cell::Accessory::DisclosureIndicator);
        m_valueCells.insert(row.key, cell);
        connect(cell, &platform::Cell::tapped, this, [this, row] {
            platform::NavigationController *nav = navigationController();
            if (!nav)
                return;
            // The last matching index wins.
            int current = -1;
            for (int i = 0; i < row.values.size(); ++i)
                if (sameValue(row.values.at(i), currentValue(row)))
                    current = i;
            // Only the key is captured; chooseValue finds the row again and checks the index.
            auto *list = new MultiValueScreen(row.titles, current, [this, key = row.key](int i) { chooseValue(key, i); });
            list->setTitle(row.title);
            nav->pushViewController(list, true);
        });
        break;
    case RowType::TextField: {
        auto *field = new QLineEdit;
        field->setMinimumWidth(160);
        field->setAlignment(Qt::AlignRight);
        if (row.secure)
            field->setEchoMode(QLineEdit::Password);
        cell->addTaggedSubview(1, field);
        m_fields.insert(row.key, field);
        connect(field, &QLineEdit::editingFinished, this, [this, row, field] {
            // The modified check filters out editingFinished emitted without an edit, such as on
            // focus loss.
            if (!field->isModified())
                return;
            field->setModified(false);
            // With a secret handler, the text goes only to the handler, never to UserDefaults; the
            // field is cleared and the refresh updates its placeholder.
            if (row.secure && m_secretHandler) {
                m_secretHandler(row.key, field->text());
                field->clear();
                refreshValues();
                return;
            }
            changeValue(row.key, field->text());
        });
        break;
    }
    case RowType::TitleValue:
        m_valueCells.insert(row.key, cell);
        break;
    case RowType::ChildPane:
        cell->setAccessory(platform::Cell::Accessory::DisclosureIndicator);
        // The pane is found by title, so the first ChildPane row with that title wins.
        connect(cell, &platform::Cell::tapped, this, [this, title = row.title] { openChildPane(title); });
        break;
    case RowType::Group:
        break;
    }
    return cell;
}

QWidget *AppSettingsViewController::loadView()
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    Theme::applyStyleSheet(content, QStringLiteral("QWidget#settingsContent{background:@secondaryBackground;}"));
    content->setObjectName(QStringLiteral("settingsContent"));
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(0, 0, 0, 12);
    m_list->setSpacing(0);
    auto addNote = [this](const QString &text, int top) {
        auto *label = new QLabel(text);
        label->setWordWrap(true);
        label->setContentsMargins(16, top, 16, 6);
        Theme::applyTextColor(label, Theme::Color::SecondaryText);
        m_list->addWidget(label);
        return label;
    };
    if (!m_error.isEmpty())
        addNote(m_error, 16);
    // A group's footer is shown after that group's rows, just before the next header or at the
    // end. For example, Group A (footer F), a toggle, then Group B gives: header A, toggle, F,
    // header B.
    QString pendingFooter;
    for (const Row &row : m_rows) {
        if (row.type == RowType::Group) {
            if (!pendingFooter.isEmpty())
                addNote(pendingFooter, 4);
            pendingFooter = row.footer;
            addNote(row.title.toUpper(), 18);
            continue;
        }
        m_list->addWidget(makeRowCell(row));
    }
    if (!pendingFooter.isEmpty())
        addNote(pendingFooter, 4);
    // The credits note is always created; only its visibility follows the flag.
    m_credits = addNote(creditsText(), 24);
    m_credits->setAlignment(Qt::AlignCenter);
    m_credits->setVisible(m_showCredits);
    m_list->addStretch(1);
    scroll->setWidget(content);
    // Runs once the widgets exist, so the first display shows the stored values.
    refreshValues();
    return scroll;
}

void AppSettingsViewController::viewWillAppear(bool animated)
{
    platform::ViewController::viewWillAppear(animated);
    // Picks up values changed elsewhere while the screen was hidden.
    refreshValues();
}

void AppSettingsViewController::refreshValues()
{
    for (const Row &row : m_rows) {
        const QVariant value = currentValue(row);
        switch (row.type) {
        case RowType::Toggle:
            if (platform::Switch *s = m_switches.value(row.key))
                s->setOn(sameValue(value, row.trueValue) || (row.trueValue == QVariant(true) && value.toBool()));
            break;
        case RowType::MultiValue:
            if (platform::Cell *cell = m_valueCells.value(row.key)) {
                QString title;
                for (int i = 0; i < row.values.size(); ++i)
                    if (sameValue(row.values.at(i), value))
                        title = row.titles.at(i);
                cell->setDetail(title);
            }
            break;
        case RowType::TextField:
            if (QLineEdit *field = m_fields.value(row.key)) {
                if (row.secure && m_secretHandler) {
                    field->setPlaceholderText(m_secretIsSet && m_secretIsSet(row.key) ? L("Set") : L("Not set"));
                } else if (!field->hasFocus()) {
                    field->setText(value.toString());
                }
            }
            break;
        case RowType::TitleValue:
            if (platform::Cell *cell = m_valueCells.value(row.key)) {
                QString text = value.toString();
                // Bounded by both lists, because TitleValue rows are not checked for matching
                // lengths. Without a match, the raw value is shown.
                for (int i = 0; i < row.values.size() && i < row.titles.size(); ++i)
                    if (sameValue(row.values.at(i), value))
                        text = row.titles.at(i);
                cell->setDetail(text);
            }
            break;
        case RowType::Group:
        case RowType::ChildPane:
            break;
        }
    }
}

void AppSettingsViewController::changeValue(const QString &key, const QVariant &value)
{
    UserDefaults &defaults = UserDefaults::standard();
    // The value is stored and synced before the post, with the key as object and {key: value} as
    // info.
    defaults.setObject(key, value);
    defaults.synchronize();
    refreshValues();
    platform::NotificationCenter::defaultCenter().post(SettingChangedNotification, key, QVariantMap{{key, value}});
}

platform::Switch *AppSettingsViewController::toggleFor(const QString &key)
{
    // view() forces loadView so the maps are filled; an unknown key gives null.
    view();
    return m_switches.value(key);
}

QLineEdit *AppSettingsViewController::textFieldFor(const QString &key)
{
    view();
    return m_fields.value(key);
}

void AppSettingsViewController::enterText(const QString &key, const QString &text)
{
    QLineEdit *field = textFieldFor(key);
    if (!field)
        return;
    field->setText(text);
    // Marking the field modified makes the editingFinished handler act as if a user had typed the
    // text.
    field->setModified(true);
    Q_EMIT field->editingFinished();
}

QString AppSettingsViewController::valueTitleFor(const QString &key)
{
    view();
    platform::Cell *cell = m_valueCells.value(key);
    return cell ? cell->detail() : QString();
}

void AppSettingsViewController::chooseValue(const QString &key, int index)
{
    for (const Row &row : m_rows)
        if (row.type == RowType::MultiValue && row.key == key && index >= 0 && index < row.values.size()) {
            changeValue(key, row.values.at(index));
            return;
        }
}

AppSettingsViewController *AppSettingsViewController::openChildPane(const QString &title)
{
    platform::NavigationController *nav = navigationController();
    if (!nav)
        return nullptr;
    for (const Row &row : m_rows) {
        if (row.type != RowType::ChildPane || row.title != title)
            continue;
        auto *pane = new AppSettingsViewController(m_bundle, row.file);
        pane->setTitle(row.title);
        // Only the secret hooks pass to the child; the delegate, Done button and credits setting
        // do not.
        pane->m_secretHandler = m_secretHandler;
        pane->m_secretIsSet = m_secretIsSet;
        nav->pushViewController(pane, true);
        return pane;
    }
    return nullptr;
}

void AppSettingsViewController::pressDone()
{
    // Without a delegate, Done does nothing.
    if (m_delegate)
        m_delegate->settingsViewControllerDidEnd(this);
}
