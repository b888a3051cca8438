/*
 * Implements the closed, read-only document. The operation queue and file coordinator are made
 * lazily under one mutex on first use. dataWithCallbackQueue starts security-scoped access, then
 * runs a coordinated read on that queue. It ends the access and hands the read bytes and any error
 * to the completion, either through the given callback queue or directly on the queue's thread.
 * The destructor ends any access still open and passes the queue to a global dispatch block, so it
 * is destroyed away from its own threads.
 */
#include "RBiCloudDocument.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileCoordinator.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/SecurityScope.h"

#include <QDebug>

using namespace platform;

RBiCloudDocument::RBiCloudDocument(const QString &path) : Document(path) {}

RBiCloudDocument::~RBiCloudDocument()
{
    stopAccessingSecurityScopedResource();
    // The last reference may go on a thread of our own queue, which cannot
    // wait for itself: the queue is let go elsewhere.
    if (m_queue) {
        std::shared_ptr<OperationQueue> q(m_queue.release());
        // The empty block only owns q, so the queue is destroyed when the global queue is done
        // with the block.
        Dispatch::global([q = std::move(q)] {});
    }
}

OperationQueue &RBiCloudDocument::queue()
{
    std::lock_guard lock(m_lazyMutex);
    if (!m_queue)
        m_queue = std::make_unique<OperationQueue>(4, QStringLiteral("RBiCloudDocument"));
    return *m_queue;
}

FileCoordinator &RBiCloudDocument::fileCoordinator()
{
    std::lock_guard lock(m_lazyMutex);
    if (!m_coordinator)
        m_coordinator = std::make_unique<FileCoordinator>();
    return *m_coordinator;
}

void RBiCloudDocument::ensureStartAccessingSecurityScopedResource()
{
    // m_scoped is set only when the start succeeds, so a later stop is paired with a successful
    // start only.
    if (SecurityScope::startAccessing(fileURL()))
        m_scoped = true;
}

void RBiCloudDocument::stopAccessingSecurityScopedResource()
{
    // exchange makes the stop run at most once, even when both the read and the destructor ask for
    // it.
    if (m_scoped.exchange(false))
        SecurityScope::stopAccessing(fileURL());
}

void RBiCloudDocument::dataWithCallbackQueue(CallbackQueue callbackQueue, DataCompletion completion)
{
    ensureStartAccessingSecurityScopedResource();
    // self keeps the document alive until the queued read and its completion finish;
    // shared_from_this needs the document to be owned by a shared_ptr.
    auto self = std::static_pointer_cast<RBiCloudDocument>(shared_from_this());
    FileCoordinator &coordinator = fileCoordinator();
    // The coordinator is captured by reference; it belongs to the document, which self keeps
    // alive.
    queue().addOperation([self, &coordinator, callbackQueue = std::move(callbackQueue),
                          completion = std::move(completion)](const Operation &) {
        Error error;
        const Error coordination = coordinator.coordinateReading(self->fileURL(), [&](const QString &path) {
            Error readError;
            if (!self->readFromURL(path, &readError)) {
                qWarning() << "[iCloud] Failed to read" << path << readError.description;
                error = readError;
            }
        });
        // A coordination failure replaces any read error.
        if (coordination)
            error = coordination;
        self->stopAccessingSecurityScopedResource();
        // The contents are passed on even after a failed read.
        const QByteArray data = self->contents();
        if (callbackQueue)
            callbackQueue([self, completion, data, error] { completion(data, error); });
        else
            completion(data, error);
    });
}
