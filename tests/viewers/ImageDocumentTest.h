#pragma once

// The picture screen's test fixture: opens pictures as the browser does,
// waits for saves and reads the alerts presented over the screen.
#include "EditorScreenTest.h"
#include "UiTestSupport.h"

#include "activities/SaveTableViewController.h"
#include "components/imageeditor/ImageEditorViewController.h"
#include "platform/ui/AlertController.h"
#include "viewers/ImageDocumentViewController.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

inline bool isPng(const QByteArray &data) { return data.startsWith("\x89PNG\r\n\x1a\n"); }
inline bool isJpeg(const QByteArray &data) { return data.startsWith("\xff\xd8"); }

class ImageDocumentTest : public EditorScreenTest {
protected:
    // Opens a picture as the browser does, and waits until the screen is up
    // (or has said why not: null).
    ImageDocumentViewController *open(const QString &path)
    {
        bool answered = false;
        ImageDocumentViewController *screen = nullptr;
        ImageDocumentViewController::openFile(path, &root, [&](ImageDocumentViewController *opened) {
            answered = true;
            screen = opened;
        });
        EXPECT_TRUE(waitUntil([&] { return answered; }, 20000));
        EXPECT_EQ(root.presentedViewController(), screen ? screen : root.presentedViewController());
        return screen;
    }
    // The alert presented over the picture screen, if any.
    platform::AlertController *alertOver(platform::ViewController *screen) const
    {
        return qobject_cast<platform::AlertController *>(screen->presentedViewController());
    }
    // Runs `trigger` (which ends in a write) and waits for the write to end;
    // answers whether it saved.
    static std::optional<bool> awaitSave(ImageDocumentViewController *screen, const std::function<void()> &trigger)
    {
        std::optional<bool> saved;
        const QPointer<ImageDocumentViewController> guard(screen);
        // The screen may be gone once its save ends (a successful save
        // dismisses it): what the tests read of it is read here.
        const auto connection =
            QObject::connect(screen, &ImageDocumentViewController::saveFinished, screen, [&saved, guard](bool ok) {
                saved = ok;
                if (guard)
                    savedQuality() = guard->lastQuality();
            });
        trigger();
        waitUntil([&] { return saved.has_value(); }, 20000);
        if (guard)
            QObject::disconnect(connection);
        return saved;
    }
    // The JPEG quality of the last save that ended.
    static int &savedQuality()
    {
        static int quality = -1;
        return quality;
    }
    static std::optional<bool> finishEditing(ImageDocumentViewController *screen)
    {
        return awaitSave(screen, [screen] { screen->editor()->done(); });
    }
    // Runs `trigger` and waits for the save screen it brings up (the
    // picture is made on a worker first).
    static SaveTableViewController *askWhere(ImageDocumentViewController *screen, const std::function<void()> &trigger)
    {
        trigger();
        waitUntil([&] { return screen->saveScreen() != nullptr; }, 20000);
        return screen->saveScreen();
    }
    static QImage decoded(const QByteArray &data) { return QImage::fromData(data); }
};
