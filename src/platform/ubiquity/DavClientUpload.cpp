// DavClient's streaming uploads: a PUT whose body is handed over piece by
// piece as the sync engine reads it, on curl's multi interface.
#include "DavClient.h"

#include <QElapsedTimer>
#include <QMutexLocker>

#include <curl/curl.h>

namespace platform {

// Builds the PUT on a curl multi handle of its own, so the transfer advances only inside this
// Upload's pump() calls. The Upload owns the easy handle, the multi handle and the header list
// until abort() frees them. Every callback gets the raw Upload pointer, which stays valid because
// the unique_ptr never moves the object.
std::unique_ptr<DavClient::Upload> DavClient::startUpload(const QString &path)
{
    std::unique_ptr<Upload> up(new Upload);
    up->m_client = this;
    CURL *c = curl_easy_init();
    prepare(c, "PUT", path, nullptr);
    up->m_easy = c;
    up->m_multi = curl_multi_init();
    // An empty "Expect:" header keeps curl from sending Expect: 100-continue and waiting for the
    // server's go-ahead before the body.
    curl_slist *list = curl_slist_append(nullptr, "Expect:");
    list = curl_slist_append(list, "Content-Type: application/octet-stream");
    up->m_headers = list;
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    // No body size is set, so the body ends only when readCallback returns 0, and it does that
    // only after finish().
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    if (!m_user.isEmpty()) {
        // A streamed body cannot be sent twice, so no probing for the scheme:
        // the one the server asked for before (basic when it never asked).
        QMutexLocker lock(&m_mutex);
        // The client's auth state is read under its mutex.
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, (m_authAvailable & CURLAUTH_DIGEST) ? long(CURLAUTH_DIGEST) : long(CURLAUTH_BASIC));
    }
    // The body comes at the engine's pace, so no least speed here: pump()
    // gives up when the server stops taking bytes for stallSeconds.
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &Upload::readCallback);
    curl_easy_setopt(c, CURLOPT_READDATA, up.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Upload::writeCallback);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, up.get());
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Upload::progressCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, up.get());
    // Progress callbacks run only while NOPROGRESS is off, and they are what lets a cancel on the
    // client stop this transfer.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_multi_add_handle(static_cast<CURLM *>(up->m_multi), c);
    return up;
}

DavClient::Upload::~Upload() { abort(); }

void DavClient::Upload::abort()
{
    // m_multi marks that the handles are still alive, so abort() can run twice (finish(), then the
    // destructor) and frees each handle once. The easy handle leaves the multi handle before
    // either is cleaned up.
    if (m_multi) {
        curl_multi_remove_handle(static_cast<CURLM *>(m_multi), static_cast<CURL *>(m_easy));
        curl_easy_cleanup(static_cast<CURL *>(m_easy));
        curl_multi_cleanup(static_cast<CURLM *>(m_multi));
        curl_slist_free_all(static_cast<curl_slist *>(m_headers));
        m_multi = m_easy = m_headers = nullptr;
    }
    m_done = true;
}

size_t DavClient::Upload::readCallback(char *buffer, size_t size, size_t count, void *self)
{
    Upload *u = static_cast<Upload *>(self);
    // With nothing queued, the body ends with 0 once finish() was called. Before that, the
    // transfer pauses, and m_paused tells pump() to resume it when bytes arrive.
    if (u->m_pending.isEmpty()) {
        if (u->m_finished)
            return 0;
        u->m_paused = true;
        return CURL_READFUNC_PAUSE;
    }
    // Copies at most what curl's buffer holds. For example, 10 queued bytes and a 16384-byte
    // buffer give 10 and an empty queue, so the next call pauses.
    const size_t n = std::min(size * count, size_t(u->m_pending.size()));
    memcpy(buffer, u->m_pending.constData(), n);
    u->m_pending.remove(0, qsizetype(n));
    return n;
}

size_t DavClient::Upload::writeCallback(char *buffer, size_t size, size_t count, void *self)
{
    Upload *u = static_cast<Upload *>(self);
    const size_t n = size * count;
    // A return value other than n makes curl fail the transfer with a write error, and for a
    // zero-length piece 1 is that other value. The kept answer never grows past maxKeptBody.
    if (u->m_body.size() + qsizetype(n) > u->m_client->m_limits.maxKeptBody) {
        u->m_bodyTooLong = true; // the answer to a PUT says little; an endless one ends here
        return n == 0 ? 1 : 0;
    }
    u->m_body.append(buffer, qsizetype(n));
    return n;
}

static_assert(std::is_same_v<curl_off_t, std::int64_t>, "progress callbacks take curl_off_t");

// A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK, which finish() reports as
// cancelled.
int DavClient::Upload::progressCallback(void *self, std::int64_t, std::int64_t, std::int64_t, std::int64_t)
{
    return static_cast<Upload *>(self)->m_client->m_cancelled.load() ? 1 : 0;
}

bool DavClient::Upload::pump(bool untilDone)
{
    if (!m_multi)
        return false;
    CURLM *multi = static_cast<CURLM *>(m_multi);
    // A paused transfer stays paused until told to continue. By now write() has queued bytes, or
    // finish() has set m_finished so the read callback can end the body.
    if (m_paused) {
        m_paused = false;
        curl_easy_pause(static_cast<CURL *>(m_easy), CURLPAUSE_CONT);
    }
    const qint64 stallMs = qint64(m_client->m_limits.stallSeconds) * 1000;
    QElapsedTimer idle;
    idle.start();
    // The stall clock restarts whenever the queue shrinks, that is, whenever curl takes bytes.
    // Once the whole body is sent the queue stops changing, so the wait for the answer is bounded
    // by the same stallSeconds.
    qsizetype lastPending = m_pending.size();
    while (!m_done) {
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg *msg = curl_multi_info_read(multi, &left))
            if (msg->msg == CURLMSG_DONE) {
                m_done = true;
                m_result = msg->data.result;
            }
        // Without untilDone, pumping stops as soon as the queue is drained, leaving the transfer
        // paused for the next write().
        if (m_done || (!untilDone && m_pending.isEmpty()))
            break;
        if (m_client->m_cancelled)
            return false;
        if (m_pending.size() != lastPending) {
            lastPending = m_pending.size();
            idle.restart();
        } else if (idle.elapsed() > stallMs) {
            return false; // the server stopped reading (or answering)
        }
        // Waits up to 50 ms for socket activity so the loop does not spin.
        curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    }
    // True while the transfer is still open, or when it ended without a curl error. An HTTP error
    // status still gives true here; finish() reads that status.
    return !m_done || m_result == CURLE_OK;
}

bool DavClient::Upload::write(const QByteArray &data)
{
    // The transfer already ended, so nothing more can be sent.
    if (m_done)
        return false;
    m_pending += data;
    // Also false when the transfer ended during this pump, since the rest of the body can no
    // longer go out.
    return pump(false) && !m_done;
}

DavResponse DavClient::Upload::finish()
{
    DavResponse r;
    m_finished = true;
    // m_finished is set first so the read callback can end the body once the queue empties. A pump
    // that fails after setting m_done (a curl error) falls through so that result is reported.
    // Only a cancel or a stall with the transfer still open takes this early path.
    if (!m_done && !pump(true) && !m_done) {
        r.cancelled = m_client->m_cancelled;
        r.error = r.cancelled ? QStringLiteral("the request was cancelled")
                              : QStringLiteral("the server stopped reading the upload");
        abort();
        return r;
    }
    // After an earlier abort() the easy handle is gone and no status can be read from it.
    if (m_result == CURLE_OK && m_easy) {
        long status = 0;
        curl_easy_getinfo(static_cast<CURL *>(m_easy), CURLINFO_RESPONSE_CODE, &status);
        r.status = int(status);
    } else if (m_bodyTooLong) {
        r.refused = true;
        r.error = QStringLiteral("the answer is longer than %1 bytes").arg(m_client->m_limits.maxKeptBody);
    } else {
        // Any curl failure other than a callback abort is reported by curl's own text.
        r.cancelled = m_result == CURLE_ABORTED_BY_CALLBACK;
        r.error = QString::fromUtf8(curl_easy_strerror(CURLcode(m_result)));
    }
    // The kept answer body is returned on every path past the early exit, errors included.
    r.body = m_body;
    abort();
    return r;
}

} // namespace platform
