/*
 * Builds the save-as screen and holds its state: the name without extension, the destination
 * folder, the offered types and the selected index. The setters refresh the destination and type
 * rows only once those widgets exist, so they work before or after the view loads; viewDidLoad
 * then fills the picker and the field from what was set. checkFileName is the one gate for the
 * Save button. save and cancel stop observing, dismiss the screen and then answer the delegate if
 * the screen still exists.
 */
#include "SaveTableViewController.h"

#include "icloud/RBiCloud.h"

#include "platform/foundation/Localization.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cell.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Theme.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPropertyAnimation>
#include <QVBoxLayout>

using platform::L;

namespace {

constexpr int RowHeight = 44;
constexpr int PickerHeight = 128;
constexpr int PickerFadeMs = 250;
// The limit counts UTF-8 bytes, so a name of exactly 255 bytes passes and one of 256 fails.
constexpr qsizetype MaxNameBytes = 255;

// The extension of a name: what follows its last dot, when that dot is
// neither the first character nor followed by nothing.
QString extensionOf(const QString &name)
{
    // For "report.txt" the dot is at 6 and "txt" comes back; ".profile" (dot at 0) and "notes."
    // (dot last) both give an empty string, so they count as having no extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return QString();
    return name.mid(dot + 1);
}

QString withoutExtension(const QString &name)
{
    const QString extension = extensionOf(name);
    // The extension and its dot are cut: "a.b.rtf" gives "a.b", while a name whose extensionOf is
    // empty comes back whole.
    return extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1);
}

// A name that makes exactly one file inside the destination folder.
bool isSingleFileName(const QString &candidate)
{
    // The byte count is taken after UTF-8 encoding, so 100 characters of three bytes each (300
    // bytes) fail although the name is only 100 characters long.
    return !candidate.contains(QLatin1Char('/')) && !candidate.contains(QChar(0)) &&
           candidate.toUtf8().size() <= MaxNameBytes;
}

bool itemExists(const QString &path)
{
    const QFileInfo info(path);
    // A dangling symbolic link reports exists() as false, so isSymLink is checked as well; either
    // one makes the name taken.
    return info.exists() || info.isSymLink();
}

// Watches the name field: taking the focus stands for the keyboard coming up.
class KeyboardWatcher : public QObject {
public:
    // The callback runs on every FocusIn of each object the filter is installed on; in viewDidLoad
    // the watcher is parented to the name field itself.
    KeyboardWatcher(QObject *parent, std::function<void()> willShow) : QObject(parent), m_willShow(std::move(willShow))
    {
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            m_willShow();
        // Returning the base result lets the event go on to the field, so focus still moves.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_willShow;
};

} // namespace

void SaveTableViewController::registerScreens()
{
    // The factory puts the new save screen first in the navigation stack, which is where
    // saveScreenOf looks for it.
    platform::Storyboard::registerScreen(StoryboardName, NavigationIdentifier, [] {
        return new platform::NavigationController(new SaveTableViewController);
    });
}

platform::NavigationController *SaveTableViewController::instantiateNavigation()
{
    // Registers only when the identifier is missing, so an existing registration is kept.
    if (!platform::Storyboard::hasScreen(StoryboardName, NavigationIdentifier))
        registerScreens();
    // qobject_cast gives nullptr when the storyboard returns something that is not a
    // NavigationController.
    return qobject_cast<platform::NavigationController *>(
        platform::Storyboard(StoryboardName).instantiateViewController(NavigationIdentifier));
}

platform::NavigationController *SaveTableViewController::instantiateNavigation(const Setup &setup)
{
    platform::NavigationController *navigation = instantiateNavigation();
    SaveTableViewController *screen = saveScreenOf(navigation);
    // Without a save screen the navigation is deleted here, so the caller gets nullptr and owns
    // nothing.
    if (!screen) {
        delete navigation;
        return nullptr;
    }
    // Types and descriptions are set before the name because setFileName matches the name's
    // extension against m_filetypes. With types {"RTF","TXT"} and name "a.txt", this order selects
    // index 1; in the other order the selection would stay at 0.
    screen->setFiletypes(setup.types);
    screen->setFiletypesDescription(setup.descriptions);
    screen->setFileName(setup.fileName);
    screen->setPath(setup.path);
    screen->setUbique(setup.ubique);
    screen->setDelegate(setup.delegate);
    return navigation;
}

SaveTableViewController *SaveTableViewController::saveScreenOf(platform::NavigationController *navigation)
{
    // An empty navigation stack gives nullptr as well.
    if (!navigation || navigation->viewControllers().isEmpty())
        return nullptr;
    return qobject_cast<SaveTableViewController *>(navigation->viewControllers().first());
}

SaveTableViewController::SaveTableViewController(QObject *parent) : ViewController(parent)
{
    setTitle(L("Save As"));
    // Both bar buttons are parented to the screen and held through QPointer fields.
    m_cancel = new platform::BarButtonItem(platform::BarButtonItem::SystemItem::Cancel,
                                           [this](platform::BarButtonItem *) { cancel(); }, this);
    m_save = new platform::BarButtonItem(L("Save"), [this](platform::BarButtonItem *) { save(); }, this);
    m_save->setProminent(true);
    navigationItem()->setLeftBarButtonItem(m_cancel);
    navigationItem()->setRightBarButtonItem(m_save);
}

SaveTableViewController::~SaveTableViewController() = default;

// ---- fields ------------------------------------------------------------------

void SaveTableViewController::setFileName(const QString &name)
{
    // The selection resets to 0 first, so a name whose extension matches no type selects the first
    // type.
    m_selectedType = 0;
    m_fileName = name;
    m_extension = extensionOf(name);
    if (!name.isEmpty()) {
        const QString lower = m_extension.toLower();
        // The loop does not stop at the first match: types {"txt","TXT"} with "a.TXT" end on index
        // 1.
        for (int i = 0; i < m_filetypes.size(); ++i)
            if (!lower.isEmpty() && m_filetypes.at(i).toLower() == lower)
                m_selectedType = i;
        // The extension is stripped whether or not it matched a type, while m_extension keeps its
        // original spelling for chosenExtension to weigh against the selection.
        m_fileName = withoutExtension(name);
    }
    // Before the view loads there is no field; viewDidLoad copies m_fileName into it later.
    if (m_filenameField)
        m_filenameField->setText(m_fileName);
    refreshTypeRow();
    refreshDestinationRow();
}

void SaveTableViewController::setPath(const QString &path)
{
    m_path = path;
    refreshDestinationRow();
}

void SaveTableViewController::setFiletypes(const QStringList &types)
{
    m_filetypes = types;
    // A selection past the new list's end falls back to 0. An empty list also leaves 0, which
    // chosenExtension and refreshTypeRow check against the size.
    if (m_selectedType >= m_filetypes.size())
        m_selectedType = 0;
    // The picker exists only after loadView, which is why viewDidLoad calls setFiletypes again.
    if (m_typePicker) {
        m_typePicker->clear();
        for (int i = 0; i < m_filetypes.size(); ++i) {
            // A missing description falls back to the extension: with three types and two
            // descriptions, the third row shows its extension.
            auto *item = new QListWidgetItem(m_filetypesDescription.value(i, m_filetypes.at(i)), m_typePicker);
            item->setTextAlignment(Qt::AlignCenter);
        }
    }
    refreshTypeRow();
}

void SaveTableViewController::setFiletypesDescription(const QStringList &descriptions)
{
    m_filetypesDescription = descriptions;
    // Rerunning setFiletypes with the current list rebuilds the picker rows and the type cell with
    // the new labels.
    setFiletypes(m_filetypes);
}

void SaveTableViewController::setSelectedType(int index)
{
    // An out-of-range index, such as -1 or the list's size, selects 0.
    m_selectedType = (index >= 0 && index < m_filetypes.size()) ? index : 0;
    refreshTypeRow();
}

void SaveTableViewController::setUbique(bool ubique)
{
    m_ubique = ubique;
    refreshDestinationRow();
}

QString SaveTableViewController::chosenExtension() const
{
    // With no valid selection, for example an empty type list, the name's own extension is used.
    if (m_selectedType < 0 || m_selectedType >= m_filetypes.size())
        return m_extension;
    const QString selected = m_filetypes.at(m_selectedType).toLower();
    // For example, extension "TXT" with "txt" selected keeps "TXT", while extension "rtf" with
    // "pdf" selected gives "pdf".
    return m_extension.toLower() == selected ? m_extension : selected;
}

QString SaveTableViewController::fullPath() const
{
    const QString extension = chosenExtension();
    // An empty extension adds no dot: the name "notes" with no types gives folder/notes.
    const QString name = extension.isEmpty() ? m_fileName : m_fileName + QLatin1Char('.') + extension;
    return QDir(m_path).filePath(name);
}

QString SaveTableViewController::cloudDocumentsPath() const
{
    // This is empty when the container URL is empty or not a local-file URL; checkFileName then
    // leaves the path alone.
    return RBiCloud::sharedCloud()->ubiquitousDocumentsDirectoryURL().toLocalFile();
}

// ---- the name check ------------------------------------------------------------

void SaveTableViewController::checkFileName(const QString &name)
{
    // For a cloud destination, a path that does not contain the container's documents folder is
    // replaced by that folder before the test. The test is a substring match, so a subfolder of
    // the container is kept.
    if (m_ubique) {
        const QString documents = cloudDocumentsPath();
        if (!documents.isEmpty() && !m_path.contains(documents)) {
            m_path = documents;
            refreshDestinationRow();
        }
    }
    const QString extension = chosenExtension();
    const QString candidate = extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
    // For example, name "a" with extension "pdf" tests folder/a.pdf. An empty name, a name with
    // '/' or NUL, or an existing file or link of that name leaves Save disabled.
    const bool free = !name.isEmpty() && isSingleFileName(candidate) && !itemExists(QDir(m_path).filePath(candidate));
    // On failure m_fileName keeps the last name that passed, so it can differ from the field's
    // text.
    if (free)
        m_fileName = name; // the name the check passed is the one a save uses
    saveButton()->setEnabled(free);
}

// ---- view ----------------------------------------------------------------------

QWidget *SaveTableViewController::loadView()
{
    // The rows are stacked in Row enum order, and the trailing stretch keeps them at the top.
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("saveTable"));
    platform::Theme::applyStyleSheet(view, QStringLiteral("QWidget#saveTable{background:@background;}"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_nameRow = new QWidget(view);
    // Each fixed height equals rowHeight's value for that row.
    m_nameRow->setFixedHeight(RowHeight);
    auto *nameLayout = new QHBoxLayout(m_nameRow);
    nameLayout->setContentsMargins(16, 4, 16, 4);
    m_filenameField = new QLineEdit(m_nameRow);
    m_filenameField->setPlaceholderText(L("File Name"));
    m_filenameField->setClearButtonEnabled(true);
    nameLayout->addWidget(m_filenameField);
    column->addWidget(m_nameRow);

    m_directoryCell = new platform::Cell(platform::Cell::Layout::Row, view);
    m_directoryCell->setFixedHeight(RowHeight);
    m_directoryCell->setAccessory(platform::Cell::Accessory::DisclosureIndicator);
    connect(m_directoryCell, &platform::Cell::tapped, this, [this] { didSelectRow(DestinationRow); });
    column->addWidget(m_directoryCell);

    m_typeCell = new platform::Cell(platform::Cell::Layout::Row, view);
    m_typeCell->setFixedHeight(RowHeight);
    connect(m_typeCell, &platform::Cell::tapped, this, [this] { didSelectRow(TypeRow); });
    column->addWidget(m_typeCell);

    m_typePicker = new QListWidget(view);
    m_typePicker->setFrameShape(QFrame::NoFrame);
    // showTypePicker casts graphicsEffect() back to QGraphicsOpacityEffect and animates its
    // opacity, so this effect must stay installed.
    m_typePicker->setGraphicsEffect(new QGraphicsOpacityEffect(m_typePicker));
    column->addWidget(m_typePicker);
    column->addStretch(1);
    return view;
}

void SaveTableViewController::viewDidLoad()
{
    // The picker did not exist when setFiletypes last ran, so its rows are built here.
    setFiletypes(m_filetypes);
    m_filenameField->setText(m_fileName);
    // currentRowChanged reports -1 when the list is cleared, as setFiletypes does; only real rows
    // pick a type.
    connect(m_typePicker, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            pickType(row);
    });
    // Focus entering the name field closes an open picker.
    m_filenameField->installEventFilter(new KeyboardWatcher(m_filenameField, [this] {
        if (m_typePickerIsShowing)
            showTypePicker(false);
    }));
    connect(m_filenameField, &QLineEdit::textEdited, this, [this](const QString &text) {
        // Edits are checked only while m_observing is set, which is from the end of viewDidLoad
        // until save or cancel.
        if (m_observing)
            checkFileName(text);
    });
    // Enter saves, as the Save button does (while the name may be used).
    connect(m_filenameField, &QLineEdit::returnPressed, this, [this] { save(); });
    m_observing = true;
    m_typePickerIsShowing = true; // so that closing below hides it at once
    showTypePicker(false);
    refreshDestinationRow();
    refreshTypeRow();
}

void SaveTableViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The field's text: after the destination browser closes it may differ
    // from the last name that passed.
    checkFileName(m_filenameField->text());
}

void SaveTableViewController::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // Taking focus fires KeyboardWatcher, so an open picker closes here.
    m_filenameField->setFocus(Qt::OtherFocusReason);
}

void SaveTableViewController::refreshDestinationRow()
{
    if (!m_directoryCell)
        return;
    // cleanPath strips a trailing slash, so "/x/Docs/" shows "Docs"; an empty path shows an empty
    // title.
    m_directoryCell->setTitle(QFileInfo(QDir::cleanPath(m_path)).fileName());
    m_directoryCell->setDetail(m_ubique ? L("iCloud") : L("Local"));
}

void SaveTableViewController::refreshTypeRow()
{
    if (!m_typeCell)
        return;
    const bool known = m_selectedType >= 0 && m_selectedType < m_filetypes.size();
    m_typeCell->setTitle(known ? m_filetypesDescription.value(m_selectedType, m_filetypes.at(m_selectedType))
                               : QString());
    // Only two or more types give something to pick, so only then is the indicator shown;
    // didSelectRow uses the same bound.
    m_typeCell->setAccessory(m_filetypes.size() >= 2 ? platform::Cell::Accessory::DisclosureIndicator
                                                     : platform::Cell::Accessory::None);
}

platform::BarButtonItem *SaveTableViewController::cancelButton() { return m_cancel; }
platform::BarButtonItem *SaveTableViewController::saveButton() { return m_save; }

QLineEdit *SaveTableViewController::filenameField()
{
    // view() is called first so that the widget exists when it is asked for before the screen is
    // shown; the other widget getters do the same.
    view();
    return m_filenameField;
}

platform::Cell *SaveTableViewController::directoryCell()
{
    view();
    return m_directoryCell;
}

platform::Cell *SaveTableViewController::typeCell()
{
    view();
    return m_typeCell;
}

QListWidget *SaveTableViewController::typePicker()
{
    view();
    return m_typePicker;
}

QWidget *SaveTableViewController::rowView(int row)
{
    view();
    switch (row) {
    case NameRow: return m_nameRow;
    case DestinationRow: return m_directoryCell;
    case TypeRow: return m_typeCell;
    case PickerRow: return m_typePicker;
    default: return nullptr;
    }
}

int SaveTableViewController::rowHeight(int row) const
{
    // The picker row takes 128 while open and 0 while closed; every other row takes 44.
    if (row == PickerRow)
        return m_typePickerIsShowing ? PickerHeight : 0;
    return RowHeight;
}

// ---- rows and picker -----------------------------------------------------------------

void SaveTableViewController::didSelectRow(int row)
{
    if (row == DestinationRow) {
        // The destination browser opens as a separate navigation; if it has no top level, that
        // navigation is deleted and nothing opens.
        platform::NavigationController *navigation = BrowseDestinationTableViewTableViewController::instantiateNavigation();
        auto *top = BrowseDestinationTableViewTableViewController::topLevelOf(navigation);
        if (!top) {
            delete navigation;
            return;
        }
        // The chosen folder comes back through directorySelected.
        top->setDelegate(this);
        // A sheet over the save screen, which stays up underneath.
        navigation->setModalPresentationStyle(PresentationStyle::FormSheet);
        // When present does not take the sheet, the navigation is deleted here.
        if (!present(navigation, true))
            delete navigation;
        return;
    }
    // With fewer than two types the row does nothing.
    if (row == TypeRow && m_filetypes.size() >= 2) {
        if (m_typePickerIsShowing) {
            showTypePicker(false);
        } else {
            // Focus leaves the field so that a later tap back into it fires FocusIn, which closes
            // the picker.
            m_filenameField->clearFocus();
            showTypePicker(true);
        }
    }
}

void SaveTableViewController::showTypePicker(bool show)
{
    // The call returns early when the state already matches; that is why viewDidLoad sets the flag
    // to true before closing.
    if (!m_typePicker || show == m_typePickerIsShowing)
        return;
    m_typePickerIsShowing = show;
    auto *effect = static_cast<QGraphicsOpacityEffect *>(m_typePicker->graphicsEffect());
    const bool animate = platform::Application::shared().animationsEnabled();
    // The height changes at once, before any fade: 128 when opening and 0 when closing.
    m_typePicker->setFixedHeight(rowHeight(PickerRow));
    if (show) {
        m_typePicker->show();
        {
            // Signals are blocked so that selecting the current type on open does not emit
            // currentRowChanged and run pickType.
            const QSignalBlocker quiet(m_typePicker);
            m_typePicker->setCurrentRow(m_selectedType);
        }
        if (animate) {
            effect->setOpacity(0);
            auto *fade = new QPropertyAnimation(effect, "opacity", m_typePicker);
            fade->setDuration(PickerFadeMs);
            fade->setEndValue(1.0);
            // The animation is parented to the picker and deletes itself once it stops.
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            effect->setOpacity(1);
        }
        return;
    }
    if (!animate) {
        effect->setOpacity(0);
        m_typePicker->hide();
        return;
    }
    auto *fade = new QPropertyAnimation(effect, "opacity", m_typePicker);
    fade->setDuration(PickerFadeMs);
    fade->setEndValue(0.0);
    // The picker is hidden after the fade only if it was not reopened meanwhile; a reopen sets
    // m_typePickerIsShowing back to true.
    connect(fade, &QPropertyAnimation::finished, m_typePicker, [this] {
        if (!m_typePickerIsShowing)
            m_typePicker->hide();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void SaveTableViewController::pickType(int row)
{
    if (row < 0 || row >= m_filetypes.size())
        return;
    // The check runs with the new selection already in place, since chosenExtension reads
    // m_selectedType.
    m_selectedType = row;
    refreshTypeRow();
    checkFileName(m_filenameField ? m_filenameField->text() : m_fileName);
    // From here the picked type replaces the name's own extension, in lower case: picking "PDF"
    // stores "pdf".
    m_extension = m_filetypes.at(row).toLower();
}

void SaveTableViewController::directorySelected(BrowseDestinationTableViewTableViewController *level)
{
    // The new folder and its cloud flag both come from the chosen level.
    m_ubique = level->ubique();
    m_path = level->path();
    refreshDestinationRow();
    // A name that was free in the old folder may be taken in the new one.
    if (m_filenameField)
        checkFileName(m_filenameField->text());
}

// ---- answers -------------------------------------------------------------------------

void SaveTableViewController::stopObserving() { m_observing = false; }

void SaveTableViewController::save()
{
    // Enter also calls save, so a disabled button blocks it here too.
    if (!m_save->isEnabled())
        return;
    // Observing stops before dismissal, so edits arriving during teardown run no more checks.
    stopObserving();
    // The path is taken before dismiss, while the state is certainly intact.
    const QString file = fullPath();
    // The delegate is answered only when the screen still exists after dismiss(true); otherwise
    // m_delegate is not read.
    QPointer<SaveTableViewController> self(this);
    dismiss(true);
    if (self && m_delegate)
        m_delegate->saveFileDetails(this, file);
}

void SaveTableViewController::cancel()
{
    stopObserving();
    QPointer<SaveTableViewController> self(this);
    dismiss(true);
    // The cancel answer carries no path, which is how the delegate tells it from a save.
    if (self && m_delegate)
        m_delegate->saveFileDetails(this, std::nullopt);
}
