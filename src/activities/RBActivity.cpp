/*
 * Implements the behaviour the share-sheet actions share: unwrapping the sheet's list, keeping its
 * QUrl elements, file tests for the offer checks, icon drawing, and storing prepared URLs. m_url
 * and m_items are written under m_mutex by the prepare helpers and read back as copies under the
 * same lock.
 */
#include "RBActivity.h"

#include "platform/foundation/Device.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/ui/IconFont.h"

#include <QFileInfo>

RBActivity::RBActivity(QObject *parent) : platform::Activity(parent) {}

QUrl RBActivity::url() const
{
    std::lock_guard lock(m_mutex);
    return m_url;
}

QList<QUrl> RBActivity::items() const
{
    std::lock_guard lock(m_mutex);
    return m_items;
}

QString RBActivity::activityTitle() const
{
    return QString();
}

QPixmap RBActivity::activityImage() const
{
    return glyphImage(BaseGlyph);
}

bool RBActivity::canPerformWithActivityItems(const QVariantList &items) const
{
    return !urlsIn(examinedItems(items)).isEmpty();
}

void RBActivity::prepareWithActivityItems(const QVariantList &items)
{
    prepareListForm(examinedItems(items));
}

void RBActivity::performActivity()
{
    finishWithURL();
}

QVariantList RBActivity::examinedItems(const QVariantList &items)
{
    // Only the first element is checked: [[a, b], c] yields [a, b], and c is dropped.
    if (!items.isEmpty() && items.first().typeId() == QMetaType::QVariantList)
        return items.first().toList();
    return items;
}

QList<QUrl> RBActivity::urlsIn(const QVariantList &list)
{
    QList<QUrl> urls;
    for (const QVariant &item : list)
        if (item.typeId() == QMetaType::QUrl)
            urls << item.toUrl();
    return urls;
}

// An empty list yields true with nothing appended; on a non-URL element, the URLs already appended
// stay in *urls.
bool RBActivity::onlyUrls(const QVariantList &list, QList<QUrl> *urls)
{
    for (const QVariant &item : list) {
        if (item.typeId() != QMetaType::QUrl)
            return false;
        if (urls)
            *urls << item.toUrl();
    }
    return true;
}

bool RBActivity::isDeletable(const QUrl &url)
{
    return url.isLocalFile() && platform::FileManager::isDeletableFile(url.toLocalFile());
}

QString RBActivity::absoluteStringExtension(const QUrl &url)
{
    // Works on the encoded string, so a query after the last slash is part of the result:
    // "a/b.zip?x" gives "zip?x".
    const QString text = url.toString(QUrl::FullyEncoded);
    const QString last = text.section(QLatin1Char('/'), -1);
    const int dot = last.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : last.mid(dot + 1);
}

QString RBActivity::lowerExtension(const QUrl &url)
{
    // Uses only the path and lowercases it, so "/x/Photo.JPG?y" gives "jpg".
    return QFileInfo(url.path()).suffix().toLower();
}

bool RBActivity::isPlainFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QString path = url.toLocalFile();
    return platform::FileManager::exists(path) && !platform::FileManager::isDirectory(path);
}

QPixmap RBActivity::glyphImage(char32_t codePoint)
{
    const bool pad = platform::Device::idiom() == platform::Device::Idiom::Pad;
    return platform::IconFont::image(codePoint, pad ? 64 : 44, Qt::black, pad ? QSize(80, 80) : QSize(60, 60));
}

void RBActivity::prepareURLForm(const QVariantList &list)
{
    std::lock_guard lock(m_mutex);
    // Each URL overwrites the one before, so the last URL wins; a list with no URL leaves the
    // earlier m_url in place.
    for (const QUrl &u : urlsIn(list))
        m_url = u;
}

void RBActivity::prepareListForm(const QVariantList &list)
{
    std::lock_guard lock(m_mutex);
    // m_items is rebuilt from scratch, but m_url changes only when the list has a URL.
    m_items.clear();
    for (const QUrl &u : urlsIn(list)) {
        m_url = u;
        m_items << u;
    }
}
