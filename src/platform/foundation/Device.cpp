/*
 * Holds the device idiom and screen size in atomics, so any thread reads them without a lock;
 * until set, they report a 1024×768 pad.
 */
#include "Device.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<Device::Idiom> g_idiom{Device::Idiom::Pad};
std::atomic<double> g_width{1024.0};
std::atomic<double> g_height{768.0};
} // namespace

Device::Idiom Device::idiom() { return g_idiom.load(); }
void Device::setIdiom(Idiom idiom) { g_idiom = idiom; }
double Device::screenWidth() { return g_width.load(); }
double Device::screenHeight() { return g_height.load(); }

void Device::setScreenSize(double width, double height)
{
    g_width = width;
    g_height = height;
}

} // namespace platform
