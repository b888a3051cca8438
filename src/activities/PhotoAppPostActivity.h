#pragma once

#include "RBActivity.h"

#include <QString>

// Saves pictures and videos to the desktop's photo folders: pictures to the
// Pictures folder, videos to the Videos folder (as XDG user directories
// name them), under a free name. Offered when every file is one of them.
class PhotoAppPostActivity : public RBActivity {
    Q_OBJECT
public:
    using RBActivity::RBActivity;

    QString activityTitle() const override;
    QPixmap activityImage() const override;
    bool canPerformWithActivityItems(const QVariantList &items) const override;
    void prepareWithActivityItems(const QVariantList &items) override;
    void performActivity() override;

    // The folder a file goes to; empty when it is neither picture nor video.
    static QString destinationFolderFor(const QUrl &url);
    // The saved copies of the last perform.
    QStringList savedPaths() const { return m_saved; }

private:
    QStringList m_saved;
};
