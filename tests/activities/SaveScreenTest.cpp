// The save screen: the type a name selects, the path a save hands over, the
// name check and the rows a person taps.
#include "ActivitiesFixture.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <optional>

namespace {

// Records every answer the save screen gives its delegate, together with whether root still had a
// screen presented over it at that moment. root must be set before any answer arrives, because
// saveFileDetails dereferences it without a check.
struct RecordingSaveDelegate : SaveTableViewDelegate {
    // Holds std::nullopt for a cancel and a full path for a save. Each call appends one entry, so
    // a test can assert that exactly one answer came.
    QList<std::optional<QString>> answers;
    QList<bool> presentedWhenAnswered;
    platform::ViewController *root = nullptr;
    void saveFileDetails(SaveTableViewController *, const std::optional<QString> &file) override
    {
        answers << file;
        // This is taken at the time of the call, so a test can tell whether the answer came after
        // the screen had left root.
        presentedWhenAnswered << (root->presentedViewController() != nullptr);
    }
};

} // namespace

class SaveScreenTest : public ActivitiesTest {
protected:
    // Builds the navigation wrapper, fills in the screen, hooks up the shared delegate and
    // presents the wrapper over root. When no descriptions are given, the type names are used as
    // their own descriptions, so the type row then shows the raw type, such as "JPG".
    SaveTableViewController *presentSave(const QStringList &types, const QString &name, const QString &path,
                                          bool ubique = false, QStringList descriptions = {})
    {
        platform::NavigationController *nav = SaveTableViewController::instantiateNavigation();
        SaveTableViewController *screen = SaveTableViewController::saveScreenOf(nav);
        EXPECT_TRUE(screen);
        screen->setFiletypes(types);
        screen->setFiletypesDescription(descriptions.isEmpty() ? types : descriptions);
        screen->setUbique(ubique);
        delegate.root = root();
        screen->setDelegate(&delegate);
        screen->setFileName(name);
        screen->setPath(path);
        EXPECT_TRUE(root()->present(nav, true));
        return screen;
    }
    // Fails the test when the row is null or hidden, so no step ever acts on a row that a person
    // could not see. Otherwise it clicks the row's centre.
    static void tap(QWidget *row)
    {
        ASSERT_TRUE(row && row->isVisible());
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    }
    // Selects all, deletes, then types key by key, so the field changes the way it would under a
    // person's typing. Passing an empty string leaves the field empty.
    static void retype(SaveTableViewController *screen, const QString &text)
    {
        QLineEdit *field = screen->filenameField();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    // Opens the picker with a tap on the type row and picks a row in it.
    static void pick(SaveTableViewController *screen, int row)
    {
        // Taps only when the picker is closed, because a tap on the type row toggles it. A second
        // pick in the same case therefore reuses the open picker.
        if (!screen->typePickerIsShowing())
            tap(screen->typeCell());
        ASSERT_TRUE(screen->typePickerIsShowing());
        screen->typePicker()->setCurrentRow(row);
    }

    // One delegate serves every presentSave call in a test, which is why the looping tests clear
    // its lists before each case.
    RecordingSaveDelegate delegate;
};

// The name's extension selects the type whose name matches it exactly, falling back to a
// case-insensitive match. For example, "scan.jpg" with JPG, PNG and jpg selects index 2, and
// "Photo.JPG" keeps "Photo.JPG". A picked type replaces the extension with its lowercase name, so
// picking 0 and then 1 gives "Photo.jpg". A name without a match takes the first type, as "Notes"
// becomes "Notes.rtf".
TEST_F(SaveScreenTest, TheNameSelectsItsTypeAndAPickedTypeSetsTheSavedExtension)
{
    struct Case {
        QString name;
        QStringList types;
        QList<int> picks;
        int selected;
        QString typeRow;
        QString saved;
    };
    const Case cases[] = {
        {"Photo.JPG", {"PNG", "JPG"}, {}, 1, "JPG", "Photo.JPG"},
        {"Photo.JPG", {"PNG", "JPG"}, {0}, 0, "PNG", "Photo.png"},
        {"Photo.JPG", {"PNG", "JPG"}, {0, 1}, 1, "JPG", "Photo.jpg"},
        {"scan.jpg", {"JPG", "PNG", "jpg"}, {}, 2, "jpg", "scan.jpg"},
        {"Notes", {"RTF", "TXT", "PDF"}, {}, 0, "RTF", "Notes.rtf"},
        {"Notes", {"RTF", "TXT", "PDF"}, {2}, 2, "PDF", "Notes.pdf"},
        {"archive.tar.gz", {"PNG"}, {}, 0, "PNG", "archive.tar.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.name + " " + c.types.join(",")).toStdString());
        delegate.answers.clear();
        delegate.presentedWhenAnswered.clear();
        SaveTableViewController *screen = presentSave(c.types, c.name, documents());
        for (int row : c.picks)
            pick(screen, row);
        EXPECT_EQ(screen->selectedType(), c.selected);
        EXPECT_EQ(screen->typeCell()->title(), c.typeRow);
        // The field shows completeBaseName, which drops only the last extension, so
        // "archive.tar.gz" shows "archive.tar" and is saved as "archive.tar.png".
        EXPECT_EQ(screen->filenameField()->text(), QFileInfo(c.name).completeBaseName());
        EXPECT_EQ(screen->directoryCell()->title(), "Documents");
        EXPECT_EQ(screen->directoryCell()->detail(), "Local");
        // The answer has to come once the screen is no longer presented over root. The screen only
        // hands over a path and creates no file there.
        ASSERT_TRUE(screen->saveButton()->trigger());
        ASSERT_EQ(delegate.answers.size(), 1);
        EXPECT_EQ(delegate.answers.first(), std::optional<QString>(docPath(c.saved)));
        EXPECT_FALSE(delegate.presentedWhenAnswered.first()) << "answered once the screen is going";
        EXPECT_FALSE(QFileInfo::exists(docPath(c.saved))) << "the screen writes nothing";
    }
}

// Save is enabled only when the shown name, together with the selected type's extension, is free
// in the folder and the name is acceptable. Acceptable here means not empty, no slash, and short
// enough: 251 x's plus ".txt" is 255 characters and passes, while 256 x's fail.
TEST_F(SaveScreenTest, ATakenNameDisablesSaveAndAFreeOneEnablesIt)
{
    makeFile("Taken.txt", "keep");
    makeFile("Taken.rtf", "keep");
    makeFile("Linked.txt", "keep");
    // Creates a link that points to a file that does not exist, so only the link itself carries
    // the name "Dangling.txt".
    ASSERT_TRUE(QFile::link(docPath("nowhere"), docPath("Dangling.txt")));
    SaveTableViewController *screen = presentSave({"TXT", "RTF"}, "Draft", documents());
    EXPECT_TRUE(screen->saveButton()->isEnabled());

    struct Step {
        QString typed;
        bool enabled;
    };
    const Step steps[] = {
        {"Taken", false},
        {"Taken2", true},
        {"", false},
        {"Dangling", false}, // a link without target is still an item of that name
        {"a/b", false},
        {QString(256, QLatin1Char('x')), false},
        {QString(251, QLatin1Char('x')), true},
        {"Taken", false},
    };
    for (const Step &s : steps) {
        retype(screen, s.typed);
        EXPECT_EQ(screen->saveButton()->isEnabled(), s.enabled) << s.typed.left(20).toStdString();
        if (!s.enabled) {
            // A disabled save button must also refuse a direct trigger, which keeps the delegate's
            // list empty until the end of the loop.
            EXPECT_FALSE(screen->saveButton()->trigger());
        }
    }
    EXPECT_TRUE(delegate.answers.isEmpty());

    // Picking another type checks the name shown, not the last one that passed.
    pick(screen, 1);
    // The field still holds "Taken" from the last step, and with RTF selected that name gives
    // Taken.rtf.
    EXPECT_FALSE(screen->saveButton()->isEnabled()) << "Taken.rtf exists too";
    retype(screen, "Fresh");
    ASSERT_TRUE(screen->saveButton()->trigger());
    ASSERT_EQ(delegate.answers.size(), 1);
    EXPECT_EQ(delegate.answers.first(), std::optional<QString>(docPath("Fresh.rtf")));
    // The file that already had the name is left as it was.
    EXPECT_EQ(readFile(docPath("Taken.rtf")), QByteArray("keep"));
}

// Cancel answers std::nullopt and takes the screen off root.
TEST_F(SaveScreenTest, CancelAnswersNothing)
{
    SaveTableViewController *screen = presentSave({"TXT"}, "Draft", documents());
    ASSERT_TRUE(screen->cancelButton()->trigger());
    ASSERT_EQ(delegate.answers.size(), 1);
    EXPECT_EQ(delegate.answers.first(), std::nullopt);
    EXPECT_EQ(root()->presentedViewController(), nullptr);
}

// With a single type, a tap on the type row does nothing and the picker row keeps a height of 0.
// With several types, the tap toggles a picker that is 128 high. It opens on the type that the
// name selected ("Notes.txt" selects TXT at row 1), lists the descriptions, and takes focus from
// the name. A tap on the name field closes the picker again.
TEST_F(SaveScreenTest, TheTypeRowTogglesTheInlinePickerOnlyWithAChoice)
{
    SaveTableViewController *single = presentSave({"m4a"}, "Song", documents(), false, {"m4a, Music File"});
    EXPECT_EQ(single->typeCell()->title(), "m4a, Music File");
    tap(single->typeCell());
    EXPECT_FALSE(single->typePickerIsShowing());
    EXPECT_EQ(single->rowHeight(SaveTableViewController::PickerRow), 0);
    EXPECT_FALSE(single->typePicker()->isVisible());
    // Dismisses the first screen before a second one is presented over the same root.
    single->cancel();

    SaveTableViewController *screen =
        presentSave({"RTF", "TXT", "PDF"}, "Notes.txt", documents(), false, {"Rich Text Format", "TXT", "PDF"});
    EXPECT_FALSE(screen->typePickerIsShowing()) << "closed when the view loads";
    EXPECT_TRUE(screen->filenameField()->hasFocus()) << "the name takes the keyboard once the screen is up";
    EXPECT_EQ(screen->rowHeight(SaveTableViewController::NameRow), 44);
    tap(screen->typeCell());
    EXPECT_TRUE(screen->typePickerIsShowing());
    EXPECT_EQ(screen->rowHeight(SaveTableViewController::PickerRow), 128);
    EXPECT_TRUE(screen->typePicker()->isVisible());
    EXPECT_EQ(screen->typePicker()->currentRow(), 1) << "opens on the selected type";
    EXPECT_EQ(screen->typePicker()->count(), 3);
    EXPECT_EQ(screen->typePicker()->item(0)->text(), "Rich Text Format");
    EXPECT_FALSE(screen->filenameField()->hasFocus()) << "the name's editing ends";
    tap(screen->typeCell());
    EXPECT_FALSE(screen->typePickerIsShowing());
    EXPECT_FALSE(screen->typePicker()->isVisible());

    tap(screen->typeCell());
    ASSERT_TRUE(screen->typePickerIsShowing());
    tap(screen->filenameField()); // the keyboard comes up
    EXPECT_FALSE(screen->typePickerIsShowing());
}

// Choosing a folder updates the path and the directory row, and checks the name against the new
// folder.
TEST_F(SaveScreenTest, ChoosingAnotherFolderChecksTheNameAgain)
{
    makeFile("Work/Report.txt", "keep");
    SaveTableViewController *screen = presentSave({"TXT"}, "Report", documents());
    ASSERT_TRUE(screen->saveButton()->isEnabled());

    tap(screen->directoryCell());
    // The browser is presented by the save screen itself and not by root.
    auto *browser = qobject_cast<platform::NavigationController *>(screen->presentedViewController());
    ASSERT_TRUE(browser);
    EXPECT_TRUE(screen->isOnScreen()) << "the browser is a sheet over the save screen";
    // Opens row 0 of the browser, then the row titled "Work"; Select there closes the browser.
    ASSERT_TRUE(tapRow(browser, 0));
    Level *work = tapRowTitled(browser, "Work");
    ASSERT_TRUE(work);
    ASSERT_TRUE(work->selectButton()->trigger());
    EXPECT_EQ(screen->presentedViewController(), nullptr);

    EXPECT_EQ(screen->path(), docPath("Work"));
    EXPECT_EQ(screen->directoryCell()->title(), "Work");
    EXPECT_EQ(screen->directoryCell()->detail(), "Local");
    EXPECT_FALSE(screen->saveButton()->isEnabled()) << "Report.txt exists in the new folder";
    EXPECT_FALSE(screen->saveButton()->trigger());
    retype(screen, "Report 2");
    ASSERT_TRUE(screen->saveButton()->trigger());
    ASSERT_EQ(delegate.answers.size(), 1);
    EXPECT_EQ(delegate.answers.first(), std::optional<QString>(docPath("Work/Report 2.txt")));
    EXPECT_EQ(readFile(docPath("Work/Report.txt")), QByteArray("keep"));
}

// With ubique set, a starting path outside the container is replaced by the container's Documents
// folder, and the directory row reads "iCloud".
TEST_F(SaveScreenTest, ACloudDestinationOutsideTheContainerBecomesItsDocumentsFolder)
{
    const QString cloudDocs = setUpContainer();
    ASSERT_FALSE(cloudDocs.isEmpty());
    SaveTableViewController *screen = presentSave({"TXT"}, "Draft", documents(), true);
    EXPECT_EQ(screen->path(), cloudDocs);
    EXPECT_EQ(screen->directoryCell()->detail(), "iCloud");
    ASSERT_TRUE(screen->saveButton()->trigger());
    // value(0) yields std::nullopt when no answer came, so a missing answer shows up as a mismatch
    // rather than an out-of-range access.
    EXPECT_EQ(delegate.answers.value(0), std::optional<QString>(cloudDocs + "/Draft.txt"));
}

// Return in the name field acts like Save, but only while Save is enabled.
TEST_F(SaveScreenTest, EnterInTheNameSavesWhenTheNameMayBeUsed)
{
    makeFile("Taken.txt", "keep");
    SaveTableViewController *screen = presentSave({"TXT"}, "Draft", documents());
    QLineEdit *field = screen->filenameField();
    retype(screen, "Taken");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(delegate.answers.isEmpty()) << "a taken name is not saved";
    retype(screen, "Fresh");
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(delegate.answers.size(), 1);
    EXPECT_EQ(delegate.answers.first(), std::optional<QString>(docPath("Fresh.txt")));
}
