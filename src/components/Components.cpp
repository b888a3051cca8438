// The components library: reusable widgets and engines, each in its own
// subfolder. This file only anchors the library target.
namespace brevane::components {
const char *libraryName() { return "brevane_components"; }
} // namespace brevane::components
