#pragma once

#include <QString>
#include <QStringList>

// The layering of src/, read from the include lines. Each folder belongs to a
// layer; an include may point only at its own folder or at a layer below, and
// the system folders (which sit on one level) may point at each other only
// without a cycle. Only app/, the composition root, sees every system folder.
namespace IncludeRules {

enum class Layer {
    Foundation, // platform/foundation
    Platform,   // platform/ui, platform/media, platform/ubiquity: independent of each other
    Components, // components/*
    Vocabulary, // vocabulary/
    System,     // browser/, icloud/, activities/, viewers/, transfer/, settings/
    App,        // app/ and src/main.cpp
    Unknown,
};

// The layer of a path relative to src/ ("browser/FileSorter.cpp").
Layer layerOf(const QString &relativePath);
// The folder that names a unit of the layering: "platform/ui", "components/zip", "browser".
QString unitOf(const QString &relativePath);

// Every violation in the tree under `srcRoot`, one readable line each
// ("browser/X.cpp -> app/BVDelegate.h: a system folder may not include app/").
QStringList violations(const QString &srcRoot);

} // namespace IncludeRules
