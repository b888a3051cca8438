#pragma once

// Takes the body of a GET as DavClient promised: exactly the range asked
// for, never more than the listing announced (internal to the client).

#include "DavClientExchange.h"

namespace platform {

class DavGetReader {
public:
    DavGetReader(DavClient::Exchange &exchange, QByteArray *out, qint64 offset, qint64 length,
                 const DavClient::Expect &expect, qint64 cap);

    // One piece of the body; false stops the transfer (refused, or all that was needed came).
    bool take(const char *data, qsizetype size);
    // After a successful answer ended: whether it brought all it promised.
    bool complete();
    QString problem() const { return m_problem; }

private:
    bool decide();
    bool decideRange();
    bool refuse(const QString &why);

    DavClient::Exchange &m_ex;
    QByteArray *m_out;
    const qint64 m_offset, m_length;
    const DavClient::Expect m_expect;
    const qint64 m_cap;

    bool m_decided = false;
    bool m_success = false;      // a 2xx answer: its body is content
    bool m_otherVersion = false; // the answer carries another ETag: nothing taken
    qint64 m_skip = 0;           // bytes of the body before those kept
    qint64 m_keep = 0;           // bytes kept after them
    qint64 m_limit = -1;         // the most the body may hold; -1: stop once the kept bytes came
    qint64 m_exact = -1;         // the size the body must have, when known
    qint64 m_received = 0;
    QString m_problem;
};

} // namespace platform
