/*
 * Keeps the rating prompt's state in the standard user defaults and decides from it whether to
 * ask. logUse resets every stored key when the running version differs from the stored one, then
 * counts one use. shouldPrompt checks those keys against the day and use thresholds. promptIfDue
 * builds the alert, whose three actions write the user's answer back to the defaults.
 */
#include "RatingPrompt.h"

#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"

#include <QCoreApplication>

using platform::L;
using platform::UserDefaults;

namespace {
const QString kVersion = QStringLiteral("RatingPromptVersion");
const QString kFirstUse = QStringLiteral("RatingPromptFirstUse");
const QString kUses = QStringLiteral("RatingPromptUses");
const QString kRated = QStringLiteral("RatingPromptRated");
const QString kDeclined = QStringLiteral("RatingPromptDeclined");
} // namespace

RatingPrompt &RatingPrompt::shared()
{
    static RatingPrompt instance;
    return instance;
}

int RatingPrompt::useCount() const { return int(UserDefaults::standard().integerForKey(kUses)); }

void RatingPrompt::logUse(const QDateTime &now)
{
    UserDefaults &d = UserDefaults::standard();
    // A version set with setAppVersion replaces the application's own, here and in shouldPrompt.
    const QString version = m_version.isEmpty() ? QCoreApplication::applicationVersion() : m_version;
    if (d.stringForKey(kVersion) != version) {
        d.setString(kVersion, version);
        // The first use of a version also starts the day count.
        d.setObject(kFirstUse, now);
        d.setInteger(kUses, 0);
        d.setBool(kRated, false);
        d.setBool(kDeclined, false);
    }
    d.setInteger(kUses, d.integerForKey(kUses) + 1);
    d.synchronize();
}

bool RatingPrompt::shouldPrompt(const QDateTime &now) const
{
    const UserDefaults &d = UserDefaults::standard();
    if (d.boolForKey(kRated) || d.boolForKey(kDeclined))
        return false;
    if (m_onlyLatest) {
        const QString version = m_version.isEmpty() ? QCoreApplication::applicationVersion() : m_version;
        // An unset latest version holds the prompt back while m_onlyLatest is on.
        if (m_latest.isEmpty() || m_latest != version)
            return false;
    }
    const QDateTime first = d.objectForKey(kFirstUse).toDateTime();
    // No stored first use, as before any logUse, means no prompt.
    if (!first.isValid())
        return false;
    // Example: with thresholds of 30 days and 20 uses, a first use 31 days ago and 19 uses, this
    // is false until the next logUse.
    return first.daysTo(now) >= m_days && d.integerForKey(kUses) >= m_uses;
}

platform::AlertController *RatingPrompt::promptIfDue(platform::ViewController *over, const QDateTime &now)
{
    if (!over || !shouldPrompt(now))
        return nullptr;
    const QString app = QCoreApplication::applicationName();
    auto *alert = new platform::AlertController(
        L("Rate %1").arg(app),
        L("If you enjoy using %1, would you mind taking a moment to rate it? Thanks for your support!").arg(app),
        platform::AlertController::Style::Alert);
    alert->addAction(L("Rate It Now"), platform::AlertAction::Style::Default, [this](platform::AlertAction *) {
        UserDefaults::standard().setBool(kRated, true);
        UserDefaults::standard().synchronize();
        if (m_rate)
            m_rate();
    });
    alert->addAction(L("Remind Me Later"), platform::AlertAction::Style::Default, [](platform::AlertAction *) {
        // The day count restarts from the moment of the answer, not from the now given to
        // promptIfDue, and the use count is kept.
        UserDefaults::standard().setObject(kFirstUse, QDateTime::currentDateTime());
        UserDefaults::standard().synchronize();
    });
    alert->addAction(L("No, Thanks"), platform::AlertAction::Style::Cancel, [](platform::AlertAction *) {
        UserDefaults::standard().setBool(kDeclined, true);
        UserDefaults::standard().synchronize();
    });
    // The alert goes over the topmost presented controller. If presenting fails, the alert is
    // deleted and null is returned.
    if (!over->topPresentedViewController()->present(alert, true)) {
        delete alert;
        return nullptr;
    }
    return alert;
}
