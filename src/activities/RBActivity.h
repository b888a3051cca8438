#pragma once

#include "platform/ui/Activity.h"

#include <QList>
#include <QUrl>

#include <mutex>

class BVActivityCoordinator;

/*
 * The base of the file actions offered in the share sheet. A member looks at
 * the sheet's items (examinedItems(): the inner list when the first element
 * is itself a list, which stands for several selected files), keeps the file
 * URLs among them when prepared (URL form: the last one; list form: all of
 * them, in order) and hands the work to the coordinator when performed.
 * Only QUrl elements count as files.
 *
 * The base itself is offered for at least one file, prepares in list form
 * and only reports the end.
 */
class RBActivity : public platform::Activity {
    Q_OBJECT
public:
    explicit RBActivity(QObject *parent = nullptr);

    // The coordinator that carries the work out; it outlives every sheet.
    BVActivityCoordinator *viewController() const { return m_coordinator; }
    void setViewController(BVActivityCoordinator *coordinator) { m_coordinator = coordinator; }

    QUrl url() const;
    QList<QUrl> items() const;

    QString activityTitle() const override;
    QPixmap activityImage() const override;
    bool canPerformWithActivityItems(const QVariantList &items) const override;
    void prepareWithActivityItems(const QVariantList &items) override;
    void performActivity() override;

    // The list a member examines: the inner list when the first element is a list.
    static QVariantList examinedItems(const QVariantList &items);
    static QList<QUrl> urlsIn(const QVariantList &list);
    // The URL elements of a list; false when one element is not a URL.
    static bool onlyUrls(const QVariantList &list, QList<QUrl> *urls);
    static bool isDeletable(const QUrl &url);
    // The extension of the URL's absolute string (after its last "."), as it is.
    static QString absoluteStringExtension(const QUrl &url);
    static QString lowerExtension(const QUrl &url);
    // An existing file that is not a folder.
    static bool isPlainFile(const QUrl &url);
    // The glyph drawn black and centred: 64 points in 80x80 on a pad,
    // otherwise 44 points in 60x60.
    static QPixmap glyphImage(char32_t codePoint);
    static constexpr char32_t BaseGlyph = 0xF267;

protected:
    void prepareURLForm(const QVariantList &list);
    void prepareListForm(const QVariantList &list);
    // The standard end: completed when a URL was prepared.
    void finishWithURL() { activityDidFinish(!url().isEmpty()); }

private:
    BVActivityCoordinator *m_coordinator = nullptr;
    mutable std::mutex m_mutex; // url and items are read from other threads
    QUrl m_url;
    QList<QUrl> m_items;
};
