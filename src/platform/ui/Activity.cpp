/*
 * Derives each activity's default type from its runtime class name, and passes only the first end
 * report on as the finished signal.
 */
#include "Activity.h"

namespace platform {

Activity::Activity(QObject *parent) : QObject(parent) {}

QString Activity::activityType() const
{
    return QString::fromLatin1(metaObject()->className());
}

void Activity::activityDidFinish(bool completed)
{
    if (m_finished)
        return;
    m_finished = true;
    Q_EMIT finished(completed);
}

} // namespace platform
