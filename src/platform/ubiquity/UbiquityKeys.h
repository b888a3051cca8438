/*
 * String constants for the platform's cloud-drive interface: metadata item attributes, URL
 * resource keys, downloading-status values, metadata search scopes and the identity-change
 * notification. Each constant is an inline const QString, so every source that includes the header
 * shares one object per name. The same facts appear twice, once under the NSMetadata spelling and
 * once under the NSURL spelling, and each family has its own set of status values, so code that
 * reads a status must compare it with the set from the same family.
 */
#pragma once

#include <QString>

// Names of metadata attributes, URL resource keys, status values and search
// scopes, spelled as the application expects them from its platform.
namespace platform::ubiquity {

// Metadata item attributes.
inline const QString ItemURLKey = QStringLiteral("NSMetadataItemURLKey");
inline const QString ItemPathKey = QStringLiteral("NSMetadataItemPathKey");
inline const QString ItemFSNameKey = QStringLiteral("NSMetadataItemFSNameKey");
inline const QString ItemDisplayNameKey = QStringLiteral("NSMetadataItemDisplayNameKey");
inline const QString ItemFSSizeKey = QStringLiteral("NSMetadataItemFSSizeKey");
inline const QString ItemFSCreationDateKey = QStringLiteral("NSMetadataItemFSCreationDateKey");
inline const QString ItemFSContentChangeDateKey = QStringLiteral("NSMetadataItemFSContentChangeDateKey");
inline const QString ItemContentTypeKey = QStringLiteral("NSMetadataItemContentTypeKey");
inline const QString ItemContentTypeTreeKey = QStringLiteral("NSMetadataItemContentTypeTreeKey");
inline const QString ItemIsUbiquitousKey = QStringLiteral("NSMetadataItemIsUbiquitousKey");
// Holds one of the three Status values declared further down, which parallel the three
// DownloadStatus enumerators by name.
inline const QString UbiquitousItemDownloadingStatusKey =
    QStringLiteral("NSMetadataUbiquitousItemDownloadingStatusKey");
inline const QString UbiquitousItemIsDownloadingKey = QStringLiteral("NSMetadataUbiquitousItemIsDownloadingKey");
inline const QString UbiquitousItemDownloadRequestedKey =
    QStringLiteral("NSMetadataUbiquitousItemDownloadRequestedKey");
// Paired with the IsDownloading key above; SyncItem keeps its counterpart of this figure as a
// double, percentDownloaded.
inline const QString UbiquitousItemPercentDownloadedKey =
    QStringLiteral("NSMetadataUbiquitousItemPercentDownloadedKey");
inline const QString UbiquitousItemIsUploadedKey = QStringLiteral("NSMetadataUbiquitousItemIsUploadedKey");
inline const QString UbiquitousItemIsUploadingKey = QStringLiteral("NSMetadataUbiquitousItemIsUploadingKey");
inline const QString UbiquitousItemPercentUploadedKey = QStringLiteral("NSMetadataUbiquitousItemPercentUploadedKey");
// Why the last download or upload of the item failed (a text), while it waits to be tried again.
inline const QString UbiquitousItemDownloadingErrorKey = QStringLiteral("NSMetadataUbiquitousItemDownloadingErrorKey");
inline const QString UbiquitousItemUploadingErrorKey = QStringLiteral("NSMetadataUbiquitousItemUploadingErrorKey");
inline const QString UbiquitousItemHasUnresolvedConflictsKey =
    QStringLiteral("NSMetadataUbiquitousItemHasUnresolvedConflictsKey");
inline const QString UbiquitousItemIsExternalDocumentKey =
    QStringLiteral("NSMetadataUbiquitousItemIsExternalDocumentKey");
inline const QString UbiquitousItemURLInLocalContainerKey =
    QStringLiteral("NSMetadataUbiquitousItemURLInLocalContainerKey");
inline const QString UbiquitousItemContainerDisplayNameKey =
    QStringLiteral("NSMetadataUbiquitousItemContainerDisplayNameKey");

// Downloading status values (metadata form).
inline const QString StatusNotDownloaded = QStringLiteral("NSMetadataUbiquitousItemDownloadingStatusNotDownloaded");
// Each value is the full prefixed name, so it is compared as a whole string; the URL-form values
// below differ from these only in their prefix and never compare equal to them.
inline const QString StatusDownloaded = QStringLiteral("NSMetadataUbiquitousItemDownloadingStatusDownloaded");
inline const QString StatusCurrent = QStringLiteral("NSMetadataUbiquitousItemDownloadingStatusCurrent");

// URL resource keys and their status values.
inline const QString URLIsUbiquitousItemKey = QStringLiteral("NSURLIsUbiquitousItemKey");
// The URL resource keys cover a subset of the metadata attributes above, with nothing for
// percentages, sizes, dates or container names, so a reading taken from a URL alone leaves those
// unknown.
inline const QString URLUbiquitousItemIsDownloadingKey = QStringLiteral("NSURLUbiquitousItemIsDownloadingKey");
inline const QString URLUbiquitousItemDownloadingStatusKey = QStringLiteral("NSURLUbiquitousItemDownloadingStatusKey");
inline const QString URLUbiquitousItemDownloadRequestedKey = QStringLiteral("NSURLUbiquitousItemDownloadRequestedKey");
inline const QString URLUbiquitousItemIsUploadedKey = QStringLiteral("NSURLUbiquitousItemIsUploadedKey");
inline const QString URLUbiquitousItemIsUploadingKey = QStringLiteral("NSURLUbiquitousItemIsUploadingKey");
inline const QString URLUbiquitousItemDownloadingErrorKey = QStringLiteral("NSURLUbiquitousItemDownloadingErrorKey");
inline const QString URLUbiquitousItemUploadingErrorKey = QStringLiteral("NSURLUbiquitousItemUploadingErrorKey");
inline const QString URLUbiquitousItemHasUnresolvedConflictsKey =
    QStringLiteral("NSURLUbiquitousItemHasUnresolvedConflictsKey");
// Compare a status read through URLUbiquitousItemDownloadingStatusKey with these values, not with
// the metadata-form Status constants.
inline const QString URLStatusNotDownloaded = QStringLiteral("NSURLUbiquitousItemDownloadingStatusNotDownloaded");
inline const QString URLStatusDownloaded = QStringLiteral("NSURLUbiquitousItemDownloadingStatusDownloaded");
inline const QString URLStatusCurrent = QStringLiteral("NSURLUbiquitousItemDownloadingStatusCurrent");

// Search scopes.
inline const QString UbiquitousDocumentsScope = QStringLiteral("NSMetadataQueryUbiquitousDocumentsScope");
inline const QString UbiquitousDataScope = QStringLiteral("NSMetadataQueryUbiquitousDataScope");
inline const QString AccessibleUbiquitousExternalDocumentsScope =
    QStringLiteral("NSMetadataQueryAccessibleUbiquitousExternalDocumentsScope");

// Posted on the main thread when the account signs in or out.
inline const QString IdentityDidChangeNotification = QStringLiteral("NSUbiquityIdentityDidChangeNotification");

} // namespace platform::ubiquity
