#pragma once

#include "RBActivity.h"

// Plays audio files in the shared music player, from the first; closing the player leaves the music playing.
class RBMusicActivity : public RBActivity {
    Q_OBJECT
public:
    using RBActivity::RBActivity;

    QString activityTitle() const override;
    QPixmap activityImage() const override;
    bool canPerformWithActivityItems(const QVariantList &items) const override;
    void prepareWithActivityItems(const QVariantList &items) override;
    void performActivity() override;
};
