/*
 * Declares the PDF action, offered for a single PDF and performed through the coordinator's PDF
 * viewer.
 */
#pragma once

#include "RBActivity.h"

// Opens one PDF in the browser's PDF viewer.
class RBPDFActivity : public RBActivity {
    Q_OBJECT
public:
    using RBActivity::RBActivity;

    QString activityTitle() const override;
    QPixmap activityImage() const override;
    bool canPerformWithActivityItems(const QVariantList &items) const override;
    void prepareWithActivityItems(const QVariantList &items) override;
    void performActivity() override;
};
