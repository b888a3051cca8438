#pragma once

// The preview with the PDF page view and the zip engine plugged in, as the
// application wires them.
#include "app/PreviewPlugins.h"
