#pragma once

#include "platform/foundation/Error.h"
#include "platform/ubiquity/Document.h"

#include <QByteArray>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {
class FileCoordinator;
class OperationQueue;
} // namespace platform

/*
 * A document that reads an iCloud file whole without opening it: the read is
 * a coordinated, non-mutating read on the document's own operation queue, so
 * the document never becomes a presenter and stays closed. It takes care of
 * security-scoped access to its URL around the read. Make with make_shared.
 */
class RBiCloudDocument : public platform::Document {
public:
    // Runs a block somewhere (a queue); empty means "no callback queue".
    using CallbackQueue = std::function<void(std::function<void()>)>;
    using DataCompletion = std::function<void(const QByteArray &data, const platform::Error &error)>;

    explicit RBiCloudDocument(const QString &path);
    ~RBiCloudDocument() override;

    // Reads the whole file. With a callback queue the completion runs there,
    // else on the document's operation queue.
    void dataWithCallbackQueue(CallbackQueue callbackQueue, DataCompletion completion);

    void ensureStartAccessingSecurityScopedResource();
    void stopAccessingSecurityScopedResource();
    bool isFileURLSecurityScoped() const { return m_scoped.load(); }

    platform::OperationQueue &queue();
    platform::FileCoordinator &fileCoordinator();

private:
    std::atomic<bool> m_scoped{false};
    std::mutex m_lazyMutex;
    std::unique_ptr<platform::OperationQueue> m_queue;
    std::unique_ptr<platform::FileCoordinator> m_coordinator;
};
