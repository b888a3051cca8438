#pragma once

#include "Activity.h"
#include "ViewController.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

class QAbstractButton;

namespace platform {

class ActivityViewController;

// Where the share sheet gets the real items for a chosen target and the
// subject of a message.
class ActivityItemSource {
public:
    virtual ~ActivityItemSource() = default;
    // The items `type` receives; nothing when it receives none. Asked once
    // per type and sheet.
    virtual std::optional<QVariantList> itemsForActivityType(ActivityViewController *sheet, const QString &type) = 0;
    virtual QString subjectForActivityType(ActivityViewController *sheet, const QString &type) = 0;
};

/*
 * The share sheet: the first item as a preview, a row with the application's
 * activities (those that accept the placeholder items, in the order given)
 * and a row with the desktop's own targets (mail, copy, print) that are not
 * excluded and can take the items. A popover on a pad, a sheet at the bottom
 * on a phone.
 *
 * The sheet stands for `maximumItems` items. When a target is chosen it asks
 * its source once for that type's items (cached per type: choosing it again
 * reuses them) and gives the n-th slot the n-th element; then it dismisses
 * itself and runs the target with the items of its slots. The source may
 * present questions on the sheet meanwhile. Targets that this desktop does
 * not have (messages, social networks) are never shown.
 */
class ActivityViewController : public ViewController {
    Q_OBJECT
public:
    // The desktop's own targets.
    static inline const QString TypeMail = QStringLiteral("platform.activity.Mail");
    static inline const QString TypePrint = QStringLiteral("platform.activity.Print");
    static inline const QString TypeCopyToPasteboard = QStringLiteral("platform.activity.CopyToPasteboard");
    // Targets of the phone that have no counterpart here; they exist so that
    // exclusion lists can name them.
    static inline const QString TypeMessage = QStringLiteral("platform.activity.Message");
    static inline const QString TypePostToTwitter = QStringLiteral("platform.activity.PostToTwitter");
    static inline const QString TypePostToFacebook = QStringLiteral("platform.activity.PostToFacebook");
    static inline const QString TypePostToFlickr = QStringLiteral("platform.activity.PostToFlickr");
    static inline const QString TypePostToVimeo = QStringLiteral("platform.activity.PostToVimeo");
    static inline const QString TypePostToTencentWeibo = QStringLiteral("platform.activity.PostToTencentWeibo");
    static inline const QString TypePostToWeibo = QStringLiteral("platform.activity.PostToWeibo");

    // Called when a chosen target has finished (completed or not), and with
    // an empty type when the sheet was cancelled.
    using CompletionHandler = std::function<void(const QString &type, bool completed)>;

    // The sheet takes the activities as QObject children.
    ActivityViewController(ActivityItemSource *source, int maximumItems, const QList<Activity *> &activities,
                           const QVariantList &placeholderItems, QObject *parent = nullptr);
    ~ActivityViewController() override;

    QVariantList placeholderItems() const { return m_placeholders; }
    int maximumItems() const { return m_maximumItems; }
    // The first placeholder element.
    QVariant previewItem() const { return m_placeholders.value(0); }
    QList<Activity *> applicationActivities() const { return m_activities; }
    QStringList excludedActivityTypes() const { return m_excluded; }
    void setExcludedActivityTypes(const QStringList &types) { m_excluded = types; }
    void setCompletionHandler(CompletionHandler handler) { m_completion = std::move(handler); }

    // What the sheet shows, in order: the application's activities that
    // accept the placeholders, then the desktop's targets.
    QList<Activity *> visibleApplicationActivities() const;
    QStringList visibleSystemActivityTypes() const;
    QStringList visibleActivityTypes() const;
    // The button of a shown target (made with the view).
    QAbstractButton *buttonForActivityType(const QString &type);

    // The items `type` receives: the source's answer put into the slots,
    // asked once per type.
    QVariantList itemsForActivityType(const QString &type);
    QString subjectForActivityType(const QString &type);

    // Chooses a shown target, as a tap on its button does. False when it is
    // not shown or a choice is already running.
    bool chooseActivity(const QString &type);
    void cancel();

protected:
    QWidget *loadView() override;

private:
    QWidget *makeRow(const QList<QPair<QString, QPair<QString, QPixmap>>> &targets, QWidget *parent);
    void perform(const QString &type, const QVariantList &items, const QString &subject, CompletionHandler done);

    ActivityItemSource *m_source;
    int m_maximumItems;
    QList<Activity *> m_activities;
    QVariantList m_placeholders;
    QStringList m_excluded;
    QHash<QString, QVariantList> m_prepared;
    CompletionHandler m_completion;
    QHash<QString, QPointer<QAbstractButton>> m_buttons;
    bool m_choosing = false;
};

} // namespace platform
