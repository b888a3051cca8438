#pragma once

#include "UiTestSupport.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ubiquity/CloudDrive.h"
#include "vocabulary/Notifications.h"

#include <QList>
#include <QStringList>

// A screen test for an editor presented over `root`: it records what the
// editor announces when it saves (the batch action and the file to scroll to)
// and takes the drive down afterwards.
class EditorScreenTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        showRoot(&root);
        auto &center = platform::NotificationCenter::defaultCenter();
        center.addObserver(this, Notify::BatchActionFinished, {}, [this](const platform::Notification &n) {
            if (auto action = BatchActionFinished::read(n))
                finished << *action;
        });
        center.addObserver(this, Notify::ScrollTableToFile, {},
                           [this](const platform::Notification &n) { scrolledTo << n.object.toString(); });
    }
    void TearDown() override
    {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        if (root.presentedViewController())
            root.dismiss(false);
        platform::CloudDrive::shutdownShared();
        ScreenTest::TearDown();
    }

    RecordingScreen root;
    QList<BatchActionFinished> finished;
    QStringList scrolledTo;
};
