#pragma once

#include "BrowseDestinationTableViewTableViewController.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

class QLineEdit;
class QListWidget;

namespace platform {
class Cell;
class NavigationController;
} // namespace platform

class SaveTableViewController;

// Hears the result of the save screen once its dismissal has started: the
// full path to write, or nothing when the user cancelled.
class SaveTableViewDelegate {
public:
    virtual ~SaveTableViewDelegate() = default;
    virtual void saveFileDetails(SaveTableViewController *screen, const std::optional<QString> &file) = 0;
};

/*
 * The save-as screen: a file name, a destination folder and a file type, in
 * four rows (name field, destination, type, and an inline type picker that
 * opens under the type row). It writes nothing: "Save" hands the full path to
 * the delegate.
 *
 * "Save" is enabled only while the name is not empty, is a single valid file
 * name, and no item of the name (with the chosen extension) exists in the
 * destination. The check runs when the screen appears, on every edit of the
 * name, when a type is picked and when another destination folder is chosen.
 *
 * A caller makes it from the storyboard ("savenavigationcontroller", or
 * instantiateNavigation()), sets filetypes, their descriptions, ubique, the
 * delegate, the file name (setFileName) and the path, then presents the
 * navigation controller. Main thread only.
 */
class SaveTableViewController : public platform::ViewController,
                                private BrowseDestinationTableViewTableViewControllerDelegate {
    Q_OBJECT
public:
    static inline const QString StoryboardName = QStringLiteral("Main");
    // A navigation controller whose first screen is the save screen.
    static inline const QString NavigationIdentifier = QStringLiteral("savenavigationcontroller");
    static void registerScreens();
    // The navigation controller made from the storyboard and its save screen
    // (registering the screens first when needed).
    static platform::NavigationController *instantiateNavigation();
    // What a save screen starts with.
    struct Setup {
        QStringList types;        // the extensions offered, in order
        QStringList descriptions; // their names in the type picker
        QString fileName;         // the suggested name; its extension picks the type
        QString path;             // the folder
        bool ubique = false;      // the folder is in the drive
        SaveTableViewDelegate *delegate = nullptr;
    };
    // The navigation controller with its save screen set up; nullptr when
    // the screen cannot be made.
    static platform::NavigationController *instantiateNavigation(const Setup &setup);
    static SaveTableViewController *saveScreenOf(platform::NavigationController *navigation);

    enum Row {
        NameRow = 0,
        DestinationRow = 1,
        TypeRow = 2,
        PickerRow = 3
    };

    explicit SaveTableViewController(QObject *parent = nullptr);
    ~SaveTableViewController() override;

    // Not owned; must outlive the screen's answer.
    SaveTableViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(SaveTableViewDelegate *delegate) { m_delegate = delegate; }

    // Takes a name with or without extension: a known extension selects its
    // type (the last match, ignoring case) and is stripped from the name.
    void setFileName(const QString &name);
    // The name without extension.
    QString fileName() const { return m_fileName; }
    // The destination folder.
    QString path() const { return m_path; }
    void setPath(const QString &path);
    // The extension the name had, or the last type picked (lower case).
    QString extension() const { return m_extension; }
    void setExtension(const QString &extension) { m_extension = extension; }
    // The extensions offered, e.g. "RTF", "TXT", "PDF", and their descriptions.
    QStringList filetypes() const { return m_filetypes; }
    void setFiletypes(const QStringList &types);
    QStringList filetypesDescription() const { return m_filetypesDescription; }
    void setFiletypesDescription(const QStringList &descriptions);
    // Index into filetypes().
    int selectedType() const { return m_selectedType; }
    void setSelectedType(int index);
    // path() lies in the cloud container.
    bool ubique() const { return m_ubique; }
    void setUbique(bool ubique);
    bool typePickerIsShowing() const { return m_typePickerIsShowing; }

    // The extension a save uses now: extension() when it names the selected
    // type (ignoring case), else the selected type in lower case.
    QString chosenExtension() const;
    // The full path "Save" would hand over now.
    QString fullPath() const;
    // Runs the name check with `name` and enables or disables "Save".
    void checkFileName(const QString &name);

    // The parts a person touches (load the view).
    platform::BarButtonItem *cancelButton();
    platform::BarButtonItem *saveButton();
    QLineEdit *filenameField();
    platform::Cell *directoryCell();
    platform::Cell *typeCell();
    QListWidget *typePicker();
    // The widget of a row and its height now (the picker's is 0 while closed).
    QWidget *rowView(int row);
    int rowHeight(int row) const;

    // What a tap on a row does.
    void didSelectRow(int row);
    // What picking a row of the type picker does.
    void pickType(int row);
    // What the bar buttons do.
    void save();
    void cancel();

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    void directorySelected(BrowseDestinationTableViewTableViewController *level) override;
    void refreshDestinationRow();
    void refreshTypeRow();
    void showTypePicker(bool show);
    void stopObserving();
    QString cloudDocumentsPath() const;

    SaveTableViewDelegate *m_delegate = nullptr;
    QString m_fileName;
    QString m_path;
    QString m_extension;
    QStringList m_filetypes;
    QStringList m_filetypesDescription;
    int m_selectedType = 0;
    bool m_ubique = false;
    bool m_typePickerIsShowing = false;
    bool m_observing = false;

    QPointer<platform::BarButtonItem> m_cancel;
    QPointer<platform::BarButtonItem> m_save;
    QLineEdit *m_filenameField = nullptr;
    platform::Cell *m_directoryCell = nullptr;
    platform::Cell *m_typeCell = nullptr;
    QListWidget *m_typePicker = nullptr;
    QWidget *m_nameRow = nullptr;
};
