#include "Cell.h"

#include "Application.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace platform {

Cell::Cell(Layout layout, QWidget *parent) : QFrame(parent), m_layout(layout)
{
    setObjectName(QStringLiteral("cell"));
    setCursor(Qt::PointingHandCursor);
    m_imageView = new QLabel(this);
    m_imageView->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("cellTitle"));
    m_detail = new QLabel(this);
    m_detail->setObjectName(QStringLiteral("cellDetail"));
    m_accessoryView = new QLabel(this);
    m_accessoryView->hide();
    QFont tf = m_title->font();
    tf.setPixelSize(layout == Layout::Row ? 16 : 13);
    m_title->setFont(tf);
    QFont df = m_detail->font();
    df.setPixelSize(layout == Layout::Row ? 12 : 11);
    m_detail->setFont(df);
    m_detail->setStyleSheet(QStringLiteral("color: palette(mid);"));
    m_detail->hide();
    for (QLabel *l : {m_imageView, m_title, m_detail, m_accessoryView})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);

    if (layout == Layout::Row) {
        setMinimumHeight(56);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 6, 12, 6);
        row->setSpacing(12);
        m_imageView->setFixedSize(40, 40);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addStretch(1);
        texts->addWidget(m_title);
        texts->addWidget(m_detail);
        texts->addStretch(1);
        m_extras = new QHBoxLayout;
        row->addWidget(m_imageView);
        row->addLayout(texts, 1);
        row->addLayout(m_extras);
        row->addWidget(m_accessoryView);
        m_imageView->hide();
    } else {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(6, 8, 6, 6);
        column->setSpacing(3);
        m_imageView->setFixedSize(64, 64);
        m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_title->setWordWrap(true);
        m_detail->setAlignment(Qt::AlignHCenter);
        m_extras = new QVBoxLayout;
        column->addWidget(m_imageView, 0, Qt::AlignHCenter);
        column->addWidget(m_title);
        column->addWidget(m_detail);
        column->addLayout(m_extras);
        column->addStretch(1);
    }
}

void Cell::setImage(const QPixmap &image)
{
    m_image = image;
    const QSize box = m_imageView->size();
    m_imageView->setPixmap(image.isNull() ? QPixmap()
                                          : image.scaled(box * image.devicePixelRatio(), Qt::KeepAspectRatio,
                                                         Qt::SmoothTransformation));
    if (m_layout == Layout::Row)
        m_imageView->setVisible(!image.isNull());
}

void Cell::setTitle(const QString &title) { m_title->setText(title); }
QString Cell::title() const { return m_title->text(); }

void Cell::setDetail(const QString &detail)
{
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());
}
QString Cell::detail() const { return m_detail->text(); }

void Cell::setAccessory(Accessory accessory)
{
    m_accessory = accessory;
    refreshAccessory();
}

void Cell::refreshAccessory()
{
    static const QHash<int, QString> glyphs = {{int(Accessory::DisclosureIndicator), QStringLiteral("\u203A")},
                                               {int(Accessory::Checkmark), QStringLiteral("\u2713")},
                                               {int(Accessory::DetailButton), QStringLiteral("\u24D8")}};
    m_accessoryView->setText(glyphs.value(int(m_accessory)));
    m_accessoryView->setVisible(m_accessory != Accessory::None && m_layout == Layout::Row);
    const QColor c = m_accessory == Accessory::DisclosureIndicator ? QColor(174, 174, 178) : Application::shared().tintColor();
    m_accessoryView->setStyleSheet(QStringLiteral("color:%1;font-size:20px;").arg(c.name()));
}

void Cell::addTaggedSubview(int tag, QWidget *view)
{
    if (QWidget *old = m_tagged.take(tag))
        old->deleteLater();
    view->setParent(this);
    view->setProperty("tag", tag);
    m_extras->addWidget(view);
    m_tagged.insert(tag, view);
}

void Cell::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void Cell::setShowsSelectionMark(bool on)
{
    m_selectionMark = on;
    if (auto *l = qobject_cast<QHBoxLayout *>(layout()))
        l->setContentsMargins(on ? 44 : 16, 6, 12, 6);
    update();
}

void Cell::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    update();
}

void Cell::mouseReleaseEvent(QMouseEvent *event)
{
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    if (tap)
        Q_EMIT tapped();
}

void Cell::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Application::shared().isDark();
    if (m_selected || m_pressed) {
        QColor c = Application::shared().tintColor();
        c.setAlpha(dark ? 70 : 40);
        if (m_layout == Layout::Tile)
            p.setBrush(c), p.setPen(Qt::NoPen), p.drawRoundedRect(rect().adjusted(2, 2, -2, -2), 10, 10);
        else
            p.fillRect(rect(), c);
    }
    if (m_layout == Layout::Row)
        p.fillRect(QRect(16, height() - 1, width() - 16, 1), dark ? QColor(56, 56, 58) : QColor(226, 226, 230));
    if (m_selectionMark) {
        const QRectF circle(m_layout == Layout::Row ? 12 : 8, m_layout == Layout::Row ? height() / 2.0 - 11 : 8, 22, 22);
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(Application::shared().tintColor());
            p.drawEllipse(circle);
            p.setPen(QPen(Qt::white, 2));
            p.drawPolyline(QPolygonF({circle.topLeft() + QPointF(6, 11), circle.topLeft() + QPointF(10, 15),
                                      circle.topLeft() + QPointF(16, 7)}));
        } else {
            p.setPen(QPen(QColor(174, 174, 178), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle);
        }
    }
    QFrame::paintEvent(event);
}

} // namespace platform
