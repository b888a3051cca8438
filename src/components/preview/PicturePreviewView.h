#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

/*
 * A picture scaled to fit the view (never enlarged), on the screen's ground.
 * The file is decoded on a worker thread. Its declared size is checked
 * first: a picture of more than MaximumPixels pixels is refused, so a small
 * file that claims huge dimensions cannot make us allocate gigabytes; what
 * is decoded is at most MaximumSide pixels on its longer side.
 */
class PicturePreviewView : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 MaximumPixels = qint64(150) * 1000 * 1000;
    static constexpr int MaximumSide = 4096;

    explicit PicturePreviewView(QWidget *parent = nullptr);

    // Starts decoding; loaded() or failed() follows.
    void openFile(const QString &path);
    QImage image() const { return m_image; }
    QString errorText() const { return m_error; }
    bool isLoading() const { return m_loading; }
    // Where the picture is drawn in the view.
    QRect pictureRect() const;

Q_SIGNALS:
    void loaded();
    void failed(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QString m_error;
    bool m_loading = false;
    int m_generation = 0;
};
