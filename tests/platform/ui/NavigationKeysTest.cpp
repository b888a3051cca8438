#include "UiTestSupport.h"

#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"

#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

using namespace platform;

namespace {

// A stack of four screens; the second holds a text field.
struct Stack {
    Stack()
    {
        for (const char *name : {"Documents", "Folder", "Sub", "Deeper"})
            screens << new RecordingScreen(QString::fromLatin1(name));
        nav = new NavigationController(screens.first());
    }
    void pushAll()
    {
        for (int i = 1; i < screens.size(); ++i)
            nav->pushViewController(screens.at(i), false);
    }
    QString top() const { return nav->topViewController()->title(); }
    QList<RecordingScreen *> screens;
    NavigationController *nav = nullptr;
};

} // namespace

TEST_F(ScreenTest, DesktopBackKeysAndTheMouseBackButtonPopTheStack)
{
    Stack stack;
    showRoot(stack.nav);
    stack.pushAll();
    QWidget *view = stack.nav->topViewController()->view();

    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(stack.top(), QStringLiteral("Sub"));
    // Alt+Left even while a list has the focus (it would scroll sideways).
    auto *list = new QScrollArea(stack.nav->topViewController()->view());
    list->show();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(stack.top(), QStringLiteral("Folder"));

    // Backspace edits a focused text field and goes nowhere.
    auto *field = new QLineEdit(QStringLiteral("abc"), stack.nav->topViewController()->view());
    field->show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    EXPECT_EQ(stack.top(), QStringLiteral("Folder"));
    // Without a text field in focus it goes back.
    field->clearFocus();
    field->setEnabled(false);
    QTest::keyClick(window.get(), Qt::Key_Backspace);
    EXPECT_EQ(stack.top(), QStringLiteral("Documents"));

    // The mouse's back button, anywhere in the window; at the root nothing is left.
    stack.nav->pushViewController(new RecordingScreen(QStringLiteral("Again")), false);
    QTest::mouseClick(stack.nav->topViewController()->view(), Qt::BackButton);
    EXPECT_EQ(stack.top(), QStringLiteral("Documents"));
    EXPECT_FALSE(window->goBack(true));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(stack.nav->viewControllers().size(), 1);
    window->setRootViewController(nullptr);
}

TEST_F(ScreenTest, EscapeGoesBackInsideASheetThenDismissesItAndAnswersAlertsWithCancel)
{
    RecordingScreen root(QStringLiteral("Root"));
    showRoot(&root);

    // A sheet holding a stack: Esc pops inside it first, then closes it;
    // Alt+Left never closes a sheet.
    Stack stack;
    stack.nav->setModalPresentationStyle(ViewController::PresentationStyle::FormSheet);
    ASSERT_TRUE(root.present(stack.nav, false));
    stack.nav->pushViewController(stack.screens.at(1), false);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(stack.top(), QStringLiteral("Documents"));
    QTest::keyClick(window.get(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(root.presentedViewController(), stack.nav);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(root.presentedViewController(), nullptr);

    // An alert: Esc presses its cancel button; without one it stays.
    QStringList log;
    auto *alert = new AlertController(QStringLiteral("Delete?"), QString(), AlertController::Style::Alert);
    alert->addAction(QStringLiteral("Delete"), AlertAction::Style::Destructive,
                     [&](AlertAction *) { log << "delete"; });
    alert->addAction(QStringLiteral("Cancel"), AlertAction::Style::Cancel, [&](AlertAction *) { log << "cancel"; });
    ASSERT_TRUE(root.present(alert, false));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(log, QStringList({"cancel"}));
    EXPECT_EQ(root.presentedViewController(), nullptr);

    QPointer<AlertController> choice =
        new AlertController(QStringLiteral("Choose"), QString(), AlertController::Style::Alert);
    choice->addAction(QStringLiteral("OK"), AlertAction::Style::Default, [&](AlertAction *) { log << "ok"; });
    ASSERT_TRUE(root.present(choice, false));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(root.presentedViewController(), choice.data());
    choice->pressAction(0);

    // A screen that must be answered stays too.
    auto *lock = new RecordingScreen(QStringLiteral("Lock"));
    lock->setModalInPresentation(true);
    lock->setModalPresentationStyle(ViewController::PresentationStyle::OverFullScreen);
    ASSERT_TRUE(root.present(lock, false));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(root.presentedViewController(), lock);
    root.dismiss(false);
    EXPECT_EQ(log, QStringList({"cancel", "ok"}));
}
