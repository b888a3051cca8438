#pragma once

class QWebEngineProfile;
class QObject;
class QString;

// What the web engine needs from the process: prepare() runs before the
// QApplication is made (it registers the web-archive URL scheme and shares
// the GL contexts the engine asks for; as root, where Chromium's sandbox
// cannot start, it turns the sandbox off). makeProfile() gives a profile
// whose storage and cache live in the given folders, with settings that keep
// local pages from reading other local files and that read pages without a
// declared encoding as UTF-8.
namespace WebEngineSetup {

void prepare();
bool prepared();
QWebEngineProfile *makeProfile(const QString &storagePath, const QString &cachePath, QObject *parent);

} // namespace WebEngineSetup
