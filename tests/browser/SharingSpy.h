/*
 * A coordinator for screen tests that records every item the browsers hand to the share sheet
 * instead of showing it, and forwards every other call to the real application delegate. Creating
 * one makes it the coordinator provider. Destroying it points the provider back at the real
 * delegate. While it is alive, code that asks the provider for a coordinator gets this object, so
 * share actions land in `shared` while HUDs, messages, prompts and file coordination behave as in
 * the application.
 */
#pragma once

#include "app/BVDelegate.h"
#include "vocabulary/BVCoordinator.h"

#include <QList>
#include <QVariant>

// The application's coordinator for screen tests, except that what the
// browsers hand to the share sheet is recorded instead of shown. Installed
// as the provider while alive.
class SharingSpy : public BVCoordinator {
public:
    SharingSpy()
    {
        // The provider lambda captures `this`, so it stays valid only while this object lives. The
        // destructor is what removes it.
        BVCoordinator::setProvider([this]() -> BVCoordinator * { return this; });
    }
    ~SharingSpy() override
    {
        // This resets the provider to the real delegate outright, not to whatever provider was set
        // before construction. Destroying one spy therefore uninstalls any other spy that is still
        // alive.
        BVCoordinator::setProvider([]() -> BVCoordinator * { return BVDelegate::sharedBrevane(); });
    }

    // Items are appended in call order and are never cleared by the spy itself. A test that needs
    // a fresh list must clear it.
    QVariantList shared; // items handed to the share sheet, in order

    // The sender is ignored and nothing is presented.
    void showActivityViewController(QObject *, const QVariant &item) override { shared << item; }

    // Every forwarding override fetches the delegate through this on each call, rather than
    // holding a pointer obtained at construction.
    static BVDelegate *real() { return BVDelegate::sharedBrevane(); }
    QString applicationDocumentsDirectory() const override { return real()->applicationDocumentsDirectory(); }
    bool addSkipBackupAttributeToItemAtPath(const QString &path) const override
    {
        return real()->addSkipBackupAttributeToItemAtPath(path);
    }
    platform::ViewController *controller() const override { return real()->controller(); }
    QWidget *activityItem() const override { return real()->activityItem(); }
    bool batchActionActive() const override { return real()->batchActionActive(); }
    void setBatchActionActive(bool on) override { real()->setBatchActionActive(on); }
    // HUDs, messages and the prompts below still reach the real delegate, so screens under test
    // see their usual responses.
    void showHUD(QWidget *view, const QString &title, const QString &detail, bool cancel, double grace) override
    {
        real()->showHUD(view, title, detail, cancel, grace);
    }
    void setHUDTitleWithBlock(const QString &title, const QString &detail, std::function<void()> block) override
    {
        real()->setHUDTitleWithBlock(title, detail, std::move(block));
    }
    void hideHUD(QWidget *view) override { real()->hideHUD(view); }
    void showMessage(platform::ViewController *screen, const QString &title, const QString &msg) override
    {
        real()->showMessage(screen, title, msg);
    }
    void showMessageCompletion(platform::ViewController *screen, const QString &title, const QString &msg,
                               std::function<void()> completion) override
    {
        real()->showMessageCompletion(screen, title, msg, std::move(completion));
    }
    void getDocumentName(const QString &titleKey, const QString &msg, const QUrl &url, const QString &buttonTitle,
                         QObject *sender, std::function<void(const QUrl &)> completion) override
    {
        real()->getDocumentName(titleKey, msg, url, buttonTitle, sender, std::move(completion));
    }
    void scrollTableToFile(const QString &path) override { real()->scrollTableToFile(path); }
    void askAction(platform::ViewController *screen, const QString &msg, const QString &title, const QString &yesKey,
                   bool destructive, std::function<void(bool)> completion) override
    {
        real()->askAction(screen, msg, title, yesKey, destructive, std::move(completion));
    }
    void moveDocument(BVTableSender *browser, const QUrl &from, const QUrl &to) override
    {
        real()->moveDocument(browser, from, to);
    }
    void coordWriteFileAction(QObject *sender, const QUrl &url, int options, std::function<void(const QUrl &)> method,
                              std::function<void(const platform::Error &)> completion) override
    {
        real()->coordWriteFileAction(sender, url, options, std::move(method), std::move(completion));
    }
};
