/*
 * Draws a progress overlay that covers its parent widget and follows the parent's size through an
 * event filter. show, a delayed showWithGraceRule and hide(bool) each bump m_generation. Every
 * delayed callback captures the value it saw and does nothing once that value has changed, and a
 * QPointer covers the overlay being deleted in the meantime. showNow makes the overlay visible and
 * starts the spinner timer. hide either fades out or goes straight to finishHide, which stops the
 * timer, reports the hide and, if asked, deletes the overlay. panelRect sizes the panel from the
 * texts and the button, for both relayout and paintEvent.
 */
#include "ProgressHUD.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>

#include <atomic>
#include <cmath>

namespace {
// Set by showWithGraceRule and cleared by every hideAllForView on any view; a pending grace show
// checks it before appearing.
std::atomic<bool> g_graceWanted{false};
}

ProgressHUD::ProgressHUD(QWidget *view) : QWidget(view)
{
    setObjectName(QStringLiteral("progressHUD"));
    setAttribute(Qt::WA_NoSystemBackground);
    QWidget::hide();
    setGeometry(view->rect());
    view->installEventFilter(this);
    // 80 ms per step through twelve spokes gives one turn every 960 ms.
    m_spinTimer.setInterval(80);
    connect(&m_spinTimer, &QTimer::timeout, this, [this] {
        m_spin = (m_spin + 1) % 12;
        update();
    });
}

ProgressHUD::~ProgressHUD() = default;

bool ProgressHUD::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        relayout();
    }
    // The event is only watched, never consumed, so the resize still reaches the parent.
    return QWidget::eventFilter(watched, event);
}

QList<ProgressHUD *> ProgressHUD::allForView(QWidget *view)
{
    // Only direct children count, which are the overlays this constructor puts on a view.
    return view ? view->findChildren<ProgressHUD *>(QString(), Qt::FindDirectChildrenOnly) : QList<ProgressHUD *>{};
}

bool ProgressHUD::hideAllForView(QWidget *view, bool animated)
{
    g_graceWanted = false;
    const auto huds = allForView(view);
    for (ProgressHUD *hud : huds) {
        // Each overlay then deletes itself in finishHide.
        hud->setRemoveFromSuperViewOnHide(true);
        hud->hide(animated);
    }
    return !huds.isEmpty();
}

bool ProgressHUD::graceRuleWanted() { return g_graceWanted; }

void ProgressHUD::show(bool animated)
{
    const quint64 gen = ++m_generation;
    m_hidePending = false;
    // The delay applies only when a grace time and a task in progress are both set. Example: with
    // a 0.5 s grace, a hide after 0.2 s raises m_generation past gen, so the callback shows
    // nothing.
    if (m_grace > 0 && m_task) {
        QPointer<ProgressHUD> self(this);
        platform::Dispatch::after(m_grace, [self, gen, animated] {
            if (self && self->m_generation == gen && self->m_task)
                self->showNow(animated);
        });
        return;
    }
    showNow(animated);
}

void ProgressHUD::showWithGraceRule(double graceSeconds)
{
    g_graceWanted = true;
    // With no delay it shows at once and leaves the generation as it was.
    if (graceSeconds <= 0) {
        showNow(true);
        return;
    }
    const quint64 gen = ++m_generation;
    QPointer<ProgressHUD> self(this);
    platform::Dispatch::after(graceSeconds, [self, gen] {
        if (!self || self->m_generation != gen || !g_graceWanted)
            return;
        self->showNow(true);
        platform::RunLoop::runMain(0.1); // let it be drawn before the work goes on
    });
}

void ProgressHUD::setCancelButton(const QString &title, std::function<void()> pressed)
{
    m_cancelPressed = std::move(pressed);
    if (!m_cancelPressed) {
        // Deleting through the QPointer turns it null, so relayout and panelRect drop the button's
        // space.
        delete m_cancelButton;
        relayout();
        return;
    }
    if (!m_cancelButton) {
        auto *button = new QPushButton(this);
        button->setObjectName(QStringLiteral("progressHUDCancel"));
        button->setCursor(Qt::PointingHandCursor);
        // Pressable while the screen under the overlay takes no input.
        button->setProperty(platform::Application::interactiveWhileIgnoringProperty, true);
        // The button calls through m_cancelPressed, so a later setCancelButton swaps the handler
        // without a new connection.
        connect(button, &QPushButton::clicked, this, [this] {
            if (m_cancelPressed)
                m_cancelPressed();
        });
        m_cancelButton = button;
    }
    m_cancelButton->setText(title);
    // The content colour is read at this call, and a later setContentColor does not restyle the
    // button.
    m_cancelButton->setStyleSheet(QStringLiteral("QPushButton{color:%1;background:transparent;border:1px solid %1;"
                                                 "border-radius:6px;padding:4px 16px;font-size:14px;}")
                                      .arg(m_content.name()));
    m_cancelButton->show();
    relayout();
}

void ProgressHUD::relayout()
{
    if (m_cancelButton) {
        const QRect panel = panelRect();
        // The button is at least 96×30, centred, and 12 px above the panel's bottom, inside the 44
        // px that panelRect adds for it.
        const QSize size = m_cancelButton->sizeHint().expandedTo(QSize(96, 30));
        m_cancelButton->setGeometry(panel.center().x() - size.width() / 2, panel.bottom() - 12 - size.height(),
                                    size.width(), size.height());
    }
    update();
}

void ProgressHUD::showNow(bool animated)
{
    m_showing = true;
    // The overlay is refitted and raised on each show, so it covers the view and any siblings
    // added after it.
    setGeometry(parentWidget()->rect());
    relayout();
    raise();
    QWidget::show();
    m_spinTimer.start();
    if (animated && platform::Application::shared().animationsEnabled()) {
        auto *effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
        auto *anim = new QPropertyAnimation(effect, "opacity", this);
        anim->setDuration(200);
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        // The effect is removed once the fade ends.
        connect(anim, &QPropertyAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void ProgressHUD::hide(bool animated, double afterSeconds)
{
    QPointer<ProgressHUD> self(this);
    // The generation is captured without a bump, so any show or hide during the delay makes this
    // call do nothing.
    const quint64 gen = m_generation;
    platform::Dispatch::after(afterSeconds, [self, gen, animated] {
        if (self && self->m_generation == gen)
            self->hide(animated);
    });
}

void ProgressHUD::hide(bool animated)
{
    ++m_generation; // cancels a show still waiting for its grace time
    // A second hide during a fade returns here, so finishHide runs once per fade.
    if (m_hidePending)
        return;
    // When the overlay is not up, for example during its grace time, it finishes at once, so the
    // hidden handlers and the removal still run.
    if (!m_showing) {
        finishHide();
        return;
    }
    m_hidePending = true;
    if (animated && platform::Application::shared().animationsEnabled() && isVisible()) {
        auto *effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
        auto *anim = new QPropertyAnimation(effect, "opacity", this);
        anim->setDuration(200);
        anim->setStartValue(1.0);
        anim->setEndValue(0.0);
        connect(anim, &QPropertyAnimation::finished, this, &ProgressHUD::finishHide);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    finishHide();
}

void ProgressHUD::finishHide()
{
    m_hidePending = false;
    m_showing = false;
    m_spinTimer.stop();
    setGraphicsEffect(nullptr);
    QWidget::hide();
    Q_EMIT wasHidden();
    if (m_wasHidden)
        m_wasHidden(this);
    // deleteLater defers the deletion, since finishHide can run from the fade animation's finished
    // signal.
    if (m_removeOnHide)
        deleteLater();
}

QRect ProgressHUD::panelRect() const
{
    const QFont base = font();
    QFont title = base;
    title.setPixelSize(16);
    title.setWeight(QFont::DemiBold);
    QFont detail = base;
    detail.setPixelSize(13);
    const int maxText = qMax(120, width() - 80);
    const int titleW = m_label.isEmpty() ? 0 : QFontMetrics(title).horizontalAdvance(m_label);
    const int detailW = m_details.isEmpty() ? 0 : QFontMetrics(detail).horizontalAdvance(m_details);
    const int w = qBound(120, qMax(titleW, detailW) + 48, maxText + 48);
    // Height is 20 px above the spinner, 40 for it and 20 below, plus 24 for a title. Example: a
    // 100 px title alone in a 400 px wide overlay gives w = qBound(120, 148, 368) = 148 and h =
    // 104.
    int h = 20 + 40 + 20;
    if (!m_label.isEmpty())
        h += 24;
    if (!m_details.isEmpty())
        h += QFontMetrics(detail).boundingRect(QRect(0, 0, w - 32, 400), Qt::TextWordWrap, m_details).height() + 6;
    if (m_cancelButton)
        h += 44;
    return QRect(width() / 2 - w / 2, height() / 2 - h / 2, w, h);
}

void ProgressHUD::paintEvent(QPaintEvent *)
{
    // Counted for paintCount.
    ++m_paints;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect panel = panelRect();
    if (m_panel.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(panel, 12, 12);
        p.fillPath(path, m_panel);
    }
    // The spinner: twelve spokes, the brightest turning.
    const QPointF centre(panel.center().x(), panel.top() + 20 + 20);
    if (m_mode == Mode::Indeterminate) {
        for (int i = 0; i < 12; ++i) {
            QColor c = m_spinner;
            // The spoke at m_spin gets a quarter of the alpha, and the one just behind it, (m_spin
            // - 1) mod 12 at 11/11, gets full alpha.
            c.setAlphaF(m_spinner.alphaF() * (0.25 + 0.75 * (((i - m_spin + 12) % 12) / 11.0)));
            p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
            // i·π/6 spaces the twelve spokes 30° apart, each drawn from radius 9 to 17.
            const double a = i * M_PI / 6;
            p.drawLine(centre + QPointF(std::cos(a) * 9, std::sin(a) * 9),
                       centre + QPointF(std::cos(a) * 17, std::sin(a) * 17));
        }
    } else {
        p.setPen(QPen(m_spinner, 2));
        p.drawEllipse(centre, 17, 17);
        p.setPen(QPen(m_spinner, 4, Qt::SolidLine, Qt::FlatCap));
        // Angles are in sixteenths of a degree, starting at the top, and a negative span runs
        // clockwise. Progress 0.25 gives -1440, a quarter turn.
        p.drawArc(QRectF(centre - QPointF(13, 13), QSizeF(26, 26)), 90 * 16, -int(m_progress * 360 * 16));
    }
    // Texts start 12 px below the spinner band, matching the margins panelRect reserves.
    int y = panel.top() + 20 + 40 + 12;
    p.setPen(m_content);
    if (!m_label.isEmpty()) {
        QFont title = font();
        title.setPixelSize(16);
        title.setWeight(QFont::DemiBold);
        p.setFont(title);
        p.drawText(QRect(panel.left() + 16, y, panel.width() - 32, 22), Qt::AlignCenter, m_label);
        y += 24;
    }
    if (!m_details.isEmpty()) {
        QFont detail = font();
        detail.setPixelSize(13);
        p.setFont(detail);
        p.drawText(QRect(panel.left() + 16, y, panel.width() - 32, panel.bottom() - y),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_details);
    }
}
