#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>
#include <QVariantList>

namespace platform {

class ActivityViewController;

// One target of the share sheet that the application brings: a title, a
// glyph, whether it applies to the sheet's items, and the work it does.
// The sheet asks canPerformWithActivityItems() with its placeholder items to
// decide whether to show it; once chosen, it calls prepareWithActivityItems()
// with the items its delegate prepared for activityType(), then
// performActivity(). The activity reports its end with activityDidFinish(),
// once.
class Activity : public QObject {
    Q_OBJECT
public:
    explicit Activity(QObject *parent = nullptr);

    // The class name by default.
    virtual QString activityType() const;
    virtual QString activityTitle() const = 0;
    virtual QPixmap activityImage() const = 0;
    virtual bool canPerformWithActivityItems(const QVariantList &items) const = 0;
    virtual void prepareWithActivityItems(const QVariantList &items) { Q_UNUSED(items); }
    // The default only reports the end, not completed.
    virtual void performActivity() { activityDidFinish(false); }

    // The sheet that offers this activity (set by the sheet); its screen is
    // the parent for what the activity shows.
    ActivityViewController *activityViewController() const { return m_sheet; }
    void setActivityViewController(ActivityViewController *sheet) { m_sheet = sheet; }

    // Reports the end of the work; later calls are ignored.
    void activityDidFinish(bool completed);
    bool hasFinished() const { return m_finished; }

Q_SIGNALS:
    void finished(bool completed);

private:
    ActivityViewController *m_sheet = nullptr;
    bool m_finished = false;
};

} // namespace platform
