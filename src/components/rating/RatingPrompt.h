#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace platform {
class AlertController;
class ViewController;
} // namespace platform

/*
 * Asks the user, once enough use has been seen, to rate the application.
 * It counts uses and remembers the first use of the running version in the
 * standard user defaults (keys starting with "RatingPrompt"); a new version
 * starts counting afresh. The prompt comes when both thresholds are met and
 * the user has neither rated this version nor declined. "Remind Me Later"
 * starts the day count again. When onlyPromptIfLatestVersion is on, the
 * prompt waits until the running version is known to be the latest one
 * (setLatestVersion); there is no store to ask on this platform.
 */
class RatingPrompt {
public:
    static RatingPrompt &shared();

    bool onlyPromptIfLatestVersion() const { return m_onlyLatest; }
    void setOnlyPromptIfLatestVersion(bool on) { m_onlyLatest = on; }
    int daysUntilPrompt() const { return m_days; }
    void setDaysUntilPrompt(int days) { m_days = days; }
    int usesUntilPrompt() const { return m_uses; }
    void setUsesUntilPrompt(int uses) { m_uses = uses; }
    void setAppVersion(const QString &version) { m_version = version; }
    void setLatestVersion(const QString &version) { m_latest = version; }
    // What "Rate It Now" does (open the rating page).
    void setRateAction(std::function<void()> action) { m_rate = std::move(action); }

    // Counts one use (at start-up and at each activation).
    void logUse(const QDateTime &now = QDateTime::currentDateTime());
    bool shouldPrompt(const QDateTime &now = QDateTime::currentDateTime()) const;
    // Presents the question over `over` when shouldPrompt(); answers the alert shown, or none.
    platform::AlertController *promptIfDue(platform::ViewController *over,
                                           const QDateTime &now = QDateTime::currentDateTime());

    int useCount() const;

private:
    RatingPrompt() = default;

    bool m_onlyLatest = true;
    int m_days = 30;
    int m_uses = 20;
    QString m_version;
    QString m_latest;
    std::function<void()> m_rate;
};
