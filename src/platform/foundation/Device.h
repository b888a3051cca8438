#pragma once

namespace platform {

// The device the app believes it runs on. The desktop is a "pad"; a
// phone-sized window runs as a "phone". Screen sizes are in points.
class Device {
public:
    enum class Idiom {
        Unspecified,
        Phone,
        Pad
    };

    static Idiom idiom();
    static void setIdiom(Idiom idiom);
    static double screenWidth();
    static double screenHeight();
    static void setScreenSize(double width, double height);
};

} // namespace platform
