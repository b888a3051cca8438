#include "Localization.h"

#include "AppIdentity.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace platform {

QString Localization::text(const char *key) { return QCoreApplication::translate("Localizable", key); }

QString Localization::text(const QString &key) { return text(key.toUtf8().constData()); }

bool Localization::installTranslations(const QString &dir)
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(), AppIdentity::current().shortName, QStringLiteral("_"), dir)) {
        QCoreApplication::installTranslator(translator);
        return true;
    }
    delete translator;
    return false;
}

} // namespace platform
