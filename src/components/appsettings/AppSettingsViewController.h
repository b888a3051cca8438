#pragma once

#include "platform/ui/ViewController.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace platform {
class Cell;
class Switch;
} // namespace platform

class AppSettingsViewController;

class AppSettingsViewControllerDelegate {
public:
    virtual ~AppSettingsViewControllerDelegate() = default;
    // "Done" was pressed on the screen shown first.
    virtual void settingsViewControllerDidEnd(AppSettingsViewController *sender) = 0;
};

/*
 * The detailed settings screen, built from a settings bundle page (an XML or
 * binary property list whose "PreferenceSpecifiers" array lists the rows):
 * groups with titles and footers, toggle switches, multi-value lists, text
 * fields (secure ones too), read-only title values and child panes, which
 * open another page of the bundle as a pushed screen. Each change is written
 * to the user defaults at once (synchronised) and announced with the
 * notification "kAppSettingChanged" whose object is the key and whose
 * userInfo maps the key to its new value.
 *
 * A secure text field may be given a handler: its value then never reaches
 * the defaults (a password is handed over to be hashed, say), and the field
 * only shows whether something was entered.
 *
 * Unknown row types are skipped; a missing or damaged page shows an empty
 * screen with a message. Main thread only.
 */
class AppSettingsViewController : public platform::ViewController {
    Q_OBJECT
public:
    static inline const QString SettingChangedNotification = QStringLiteral("kAppSettingChanged");

    enum class RowType { Group, Toggle, MultiValue, TextField, TitleValue, ChildPane };
    struct Row {
        RowType type = RowType::Group;
        QString title;
        QString key;
        QVariant defaultValue;
        QVariant trueValue = true;
        QVariant falseValue = false;
        QStringList titles;   // multi-value
        QVariantList values;  // multi-value, title value
        QString file;         // child pane
        QString footer;       // group
        bool secure = false;  // text field
    };

    // `bundlePath` is the settings bundle folder, `page` a file inside it.
    AppSettingsViewController(const QString &bundlePath, const QString &page = QStringLiteral("Root.plist"),
                              QObject *parent = nullptr);

    static QList<Row> readPage(const QString &path, QString *error = nullptr);

    AppSettingsViewControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(AppSettingsViewControllerDelegate *delegate) { m_delegate = delegate; }
    void setShowDoneButton(bool show);
    bool showDoneButton() const { return m_showDone; }
    // A line under the last group naming what the app is built with.
    void setShowCreditsFooter(bool show);
    bool showCreditsFooter() const { return m_showCredits; }
    QString creditsText() const;

    // For secure text fields with this key: the entered text goes here
    // instead of the defaults (empty text: cleared). Inherited by child panes.
    using SecretHandler = std::function<void(const QString &key, const QString &value)>;
    void setSecretHandler(SecretHandler handler) { m_secretHandler = std::move(handler); }
    // Whether a secret is set, for the field's placeholder ("Set" / "Not set").
    void setSecretState(std::function<bool(const QString &key)> isSet) { m_secretIsSet = std::move(isSet); }

    QList<Row> rows() const { return m_rows; }
    QString pagePath() const;
    QString errorText() const { return m_error; }

    // What a person does, reachable from code (they load the view).
    platform::Switch *toggleFor(const QString &key);
    QLineEdit *textFieldFor(const QString &key);
    // Enters text into a field and ends the editing (as Return does).
    void enterText(const QString &key, const QString &text);
    // The text a multi-value row shows (the title of the current value).
    QString valueTitleFor(const QString &key);
    // Chooses the value with index `index` of a multi-value row.
    void chooseValue(const QString &key, int index);
    // Opens the child pane titled `title` (pushed on the navigation stack);
    // answers it, or none when there is no such row or no stack.
    AppSettingsViewController *openChildPane(const QString &title);
    void pressDone();

    // Re-reads every shown value from the defaults.
    void refreshValues();

protected:
    QWidget *loadView() override;
    void viewWillAppear(bool animated) override;

private:
    void changeValue(const QString &key, const QVariant &value);
    QVariant currentValue(const Row &row) const;
    platform::Cell *makeRowCell(const Row &row);

    QString m_bundle;
    QString m_page;
    QList<Row> m_rows;
    QString m_error;
    AppSettingsViewControllerDelegate *m_delegate = nullptr;
    bool m_showDone = false;
    bool m_showCredits = false;
    SecretHandler m_secretHandler;
    std::function<bool(const QString &)> m_secretIsSet;
    QVBoxLayout *m_list = nullptr;
    QLabel *m_credits = nullptr;
    QHash<QString, QPointer<platform::Switch>> m_switches;
    QHash<QString, QPointer<QLineEdit>> m_fields;
    QHash<QString, QPointer<platform::Cell>> m_valueCells;
};
