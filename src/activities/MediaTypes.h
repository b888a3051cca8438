#pragma once

#include <QUrl>

// The media tests of the share sheet's players, from a file's extension.
class MediaTypes {
public:
    // The type set of the lower-cased extension contains "public.audio".
    static bool isAudio(const QUrl &url);
    // A movie type, Matroska, or one of the extensions the video player
    // plays (audio ones included).
    static bool passesVideoTest(const QUrl &url);
    // The audio cropper's formats: caff, m4a, mp3.
    static bool isCroppable(const QUrl &url);
};
