#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/media/PictureAnimation.h"

/*
 * A picture scaled to fit the view (never enlarged), on the screen's ground;
 * an animated one (GIF, WebP) plays. The file is decoded on a worker thread,
 * through the same reader as the picture editor, so both open the same
 * pictures and refuse the same ones: a picture whose header declares more
 * than PictureReader::MaximumPixels pixels is refused before any pixel is
 * decoded. What is decoded is at most MaximumSide pixels on its longer side;
 * an animation plays only up to MaximumAnimatedPixels a frame (larger ones
 * show their first frame still).
 */
class PicturePreviewView : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaximumSide = 4096;
    static constexpr qint64 MaximumAnimatedPixels = qint64(4096) * 4096;

    explicit PicturePreviewView(QWidget *parent = nullptr);
    ~PicturePreviewView() override;

    // Starts decoding; loaded() or failed() follows.
    void openFile(const QString &path);
    QImage image() const { return m_image; }
    QString errorText() const { return m_error; }
    bool isLoading() const { return m_loading; }
    // The animation playing, if the picture has one.
    platform::PictureAnimation *animation() const { return m_animation; }
    // Where the picture is drawn in the view.
    QRect pictureRect() const;

Q_SIGNALS:
    void loaded();
    void failed(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void play(const QString &path);

    QImage m_image;
    QString m_error;
    bool m_loading = false;
    int m_generation = 0;
    QPointer<platform::PictureAnimation> m_animation;
};
