#pragma once

#include "vocabulary/BVActivityCoordinator.h"

class BVDelegate;

// The coordinator as the share sheet's activities see it: each operation
// goes to the coordinator's own, or to the browser that asked for the sheet.
class BVActivityBridge : public BVActivityCoordinator {
public:
    explicit BVActivityBridge(BVDelegate *coordinator) : m_bv(coordinator) {}

    void renameDocument(const QUrl &url, QObject *sender) override;
    void deleteDocuments(QObject *sender, const QList<QUrl> &items) override;
    void duplicateDocument(const QList<QUrl> &urls, QObject *sender) override;
    void openLocalMoveDocumentPicker(QObject *sender, const QList<QUrl> &files) override;
    void openMoveDocumentPicker(QObject *sender, const QUrl &url) override;
    void openExportDocumentMenuPicker(QObject *sender, const QUrl &url) override;
    void zipDocument(QObject *sender, const QList<QUrl> &files) override;
    void unZipDocument(QObject *sender, const QUrl &url) override;
    void shareDocument(const QUrl &url, QObject *sender) override;
    void editDocument(const QUrl &url, QObject *sender) override;
    void openEasyPDF(const QUrl &url) override;
    bool openBrowser(const QUrl &url) override;
    bool iCloudAvailable() override;
    void playAudioFiles(const QList<QUrl> &playlist) override;
    void playVideo(const QUrl &url) override;

private:
    BVDelegate *m_bv;
};
