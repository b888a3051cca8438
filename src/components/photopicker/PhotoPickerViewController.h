#pragma once

#include "platform/media/PhotoLibrary.h"
#include "platform/ui/ViewController.h"

#include <QImage>
#include <QList>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;

/*
 * The photo picker: the photo library as a grid of thumbnails, newest first,
 * with up to maximumSelection() assets chosen at once and a counter of the
 * chosen ones. The library is read and the thumbnails are made off the main
 * thread (by the thumbnail function the owner gives); "Done" hands the chosen
 * assets, in the order chosen, to didFinishPicking, "Cancel" reports
 * didCancel. The screen does not dismiss itself: the owner does.
 */
class PhotoPickerViewController : public platform::ViewController {
    Q_OBJECT
public:
    using ThumbnailFunction = std::function<QImage(const QString &path, const QSize &box)>;

    explicit PhotoPickerViewController(int maximumSelection, QObject *parent = nullptr);
    ~PhotoPickerViewController() override;

    int maximumSelection() const { return m_max; }
    void setThumbnailFunction(ThumbnailFunction function) { m_thumbnail = std::move(function); }

    // The library as shown (filled once the reading is done).
    QList<platform::PhotoAsset> assets() const { return m_assets; }
    bool isLoaded() const { return m_loaded; }
    // Chooses or un-chooses the asset at `index`, as a tap does; answers
    // false when refused (the limit is reached, or no such asset).
    bool toggleAsset(int index);
    QList<platform::PhotoAsset> selectedAssets() const;
    QString counterText() const;
    void done();
    void cancel();

    std::function<void(PhotoPickerViewController *, const QList<platform::PhotoAsset> &)> didFinishPicking;
    std::function<void(PhotoPickerViewController *)> didCancel;

Q_SIGNALS:
    void loaded();
    void selectionChanged();

protected:
    QWidget *loadView() override;
    void viewDidAppear(bool animated) override;

private:
    void showAssets(const QList<platform::PhotoAsset> &assets);
    void requestThumbnails(int first, int last);
    void updateCounter();

    int m_max;
    ThumbnailFunction m_thumbnail;
    QList<platform::PhotoAsset> m_assets;
    QList<int> m_selected;
    QList<bool> m_thumbRequested;
    bool m_loaded = false;
    bool m_loading = false;
    std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
    QListWidget *m_grid = nullptr;
    QLabel *m_counter = nullptr;
    QPushButton *m_done = nullptr;
};
