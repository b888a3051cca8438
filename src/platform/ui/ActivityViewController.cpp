/*
 * Builds and drives the share sheet. loadView shows a preview label and two scrolling rows of
 * buttons: desktop targets first, then application activities. Each row keeps only targets that
 * are not excluded and that accept the placeholder items. A click goes to chooseActivity, which
 * gets items and subject from the source through a per-type cache, dismisses the sheet if it is
 * presented, and then runs either the chosen Activity or the built-in mail, print or copy path.
 * The stored completion handler receives the type and its outcome, or an empty type on cancel.
 */
#include "ActivityViewController.h"

#include "Application.h"
#include "IconFont.h"
#include "ShareTargets.h"
#include "Theme.h"

#include "platform/foundation/Device.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace platform {

namespace {

constexpr char32_t kMailGlyph = 0xF132;
constexpr char32_t kPrintGlyph = 0xF21A;
constexpr char32_t kCopyGlyph = 0xF127;

// Any type other than mail or print gets the copy title; callers only pass types from
// visibleSystemActivityTypes.
QString systemTitle(const QString &type)
{
    if (type == ActivityViewController::TypeMail)
        return QApplication::translate("ActivityViewController", "Mail");
    if (type == ActivityViewController::TypePrint)
        return QApplication::translate("ActivityViewController", "Print");
    return QApplication::translate("ActivityViewController", "Copy");
}

QPixmap systemImage(const QString &type)
{
    // On a pad the glyph is drawn at 64 on an 80×80 pixmap, on a phone at 44 on 60×60, larger than
    // the button icon size set in makeRow.
    const bool pad = Device::idiom() == Device::Idiom::Pad;
    const char32_t glyph = type == ActivityViewController::TypeMail    ? kMailGlyph
                           : type == ActivityViewController::TypePrint ? kPrintGlyph
                                                                        : kCopyGlyph;
    return IconFont::image(glyph, pad ? 64 : 44, Theme::current().color(Theme::Color::PrimaryText),
                           pad ? QSize(80, 80) : QSize(60, 60));
}

QString describeItem(const QVariant &item)
{
    if (item.typeId() == QMetaType::QUrl) {
        const QUrl url = item.toUrl();
        return url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.toString();
    }
    return item.toString();
}

} // namespace

// maximumItems is clamped to at least one, so 0 or -3 becomes 1 and the sheet always has one slot.
ActivityViewController::ActivityViewController(ActivityItemSource *source, int maximumItems,
                                               const QList<Activity *> &activities,
                                               const QVariantList &placeholderItems, QObject *parent)
    : ViewController(parent), m_source(source), m_maximumItems(qMax(1, maximumItems)), m_activities(activities),
      m_placeholders(placeholderItems)
{
    for (Activity *activity : std::as_const(m_activities)) {
        // Parenting ties each activity's lifetime to the sheet until chooseActivity takes the
        // chosen one out.
        activity->setParent(this);
        activity->setActivityViewController(this);
    }
    setModalPresentationStyle(Device::idiom() == Device::Idiom::Pad ? PresentationStyle::Popover
                                                                     : PresentationStyle::ActionSheet);
}

ActivityViewController::~ActivityViewController() = default;

QList<Activity *> ActivityViewController::visibleApplicationActivities() const
{
    // Keeps the order the activities were given in; exclusion is matched by activityType(), so a
    // custom type string can be excluded too.
    QList<Activity *> shown;
    for (Activity *activity : m_activities)
        if (!m_excluded.contains(activity->activityType()) && activity->canPerformWithActivityItems(m_placeholders))
            shown << activity;
    return shown;
}

QStringList ActivityViewController::visibleSystemActivityTypes() const
{
    // The order here (mail, copy, print) is the button order in the desktop row.
    QStringList shown;
    if (!m_excluded.contains(TypeMail) && ShareTargets::canMail(m_placeholders))
        shown << TypeMail;
    if (!m_excluded.contains(TypeCopyToPasteboard) && ShareTargets::canCopy(m_placeholders))
        shown << TypeCopyToPasteboard;
    if (!m_excluded.contains(TypePrint) && ShareTargets::canPrint(m_placeholders))
        shown << TypePrint;
    return shown;
}

QStringList ActivityViewController::visibleActivityTypes() const
{
    QStringList types;
    for (Activity *activity : visibleApplicationActivities())
        types << activity->activityType();
    return types + visibleSystemActivityTypes();
}

QAbstractButton *ActivityViewController::buttonForActivityType(const QString &type)
{
    // Calling view() forces loadView on first use, because makeRow is what fills m_buttons; the
    // QPointer values yield null for buttons already destroyed.
    view();
    return m_buttons.value(type);
}

QVariantList ActivityViewController::itemsForActivityType(const QString &type)
{
    const auto cached = m_prepared.constFind(type);
    // A type is asked for once: any stored list, even an empty one, is returned without asking the
    // source again.
    if (cached != m_prepared.constEnd())
        return *cached;
    // The source may present questions on the sheet and the sheet may be destroyed meanwhile; the
    // guard keeps the cache write off a dead object.
    QPointer<ActivityViewController> self(this);
    // Without a source the placeholders stand in as the answer.
    const std::optional<QVariantList> answer = m_source ? m_source->itemsForActivityType(this, type) : m_placeholders;
    QVariantList slots;
    // Only the first maximumItems answers are looked at, and invalid ones are dropped: with
    // maximumItems 2 and an answer of [url, invalid, text] the result is [url]. An empty optional
    // gives an empty list.
    if (answer)
        for (int i = 0; i < m_maximumItems && i < answer->size(); ++i)
            if (answer->at(i).isValid())
                slots << answer->at(i);
    if (self)
        m_prepared.insert(type, slots);
    return slots;
}

QString ActivityViewController::subjectForActivityType(const QString &type)
{
    return m_source ? m_source->subjectForActivityType(this, type) : QString();
}

bool ActivityViewController::chooseActivity(const QString &type)
{
    // m_choosing is set below and turns away a second choice, such as a second tap while the first
    // is still being prepared.
    if (m_choosing || !visibleActivityTypes().contains(type))
        return false;
    m_choosing = true;
    QPointer<ActivityViewController> self(this);
    const QVariantList items = itemsForActivityType(type);
    const QString subject = subjectForActivityType(type);
    // When the sheet died while the source was asked, the choice still counts as made but nothing
    // runs.
    if (!self)
        return true;
    // The handler is copied here so the closures below carry their own copy.
    CompletionHandler done = m_completion;
    // The activity runs once the sheet is gone; it stays alive until then
    // as the sheet's child, so take it out of the sheet first.
    Activity *activity = nullptr;
    // When several activities share a type, the last one in the list wins.
    for (Activity *candidate : std::as_const(m_activities))
        if (candidate->activityType() == type)
            activity = candidate;
    QPointer<Activity> kept(activity);
    if (activity)
        activity->setParent(nullptr);
    // Runs after the dismiss animation, or at once when the sheet was never presented.
    auto run = [this, self, kept, type, items, subject, done] {
        if (kept) {
            Activity *a = kept.data();
            // The connection is made on the activity itself, so it lives as long as the activity
            // and not the sheet.
            QObject::connect(a, &Activity::finished, a, [a, type, done](bool completed) {
                if (done)
                    done(type, completed);
                // An activity that keeps working after its end has taken a new owner.
                if (!a->parent())
                    a->deleteLater();
            });
            a->prepareWithActivityItems(items);
            a->performActivity();
            return;
        }
        Q_UNUSED(self);
        perform(type, items, subject, done);
    };
    if (presentingViewController())
        dismiss(Application::shared().animationsEnabled(), run);
    else
        run();
    return true;
}

void ActivityViewController::perform(const QString &type, const QVariantList &items, const QString &subject,
                                     CompletionHandler done)
{
    // Empty items, from an empty or all-invalid answer, run no target and report not completed.
    if (items.isEmpty()) {
        if (done)
            done(type, false);
        return;
    }
    if (type == TypeMail) {
        ShareTargets::composeMail(items, subject, [type, done](const Error &error) {
            if (error)
                qWarning("%s", qPrintable(error.description));
            if (done)
                done(type, !error);
        });
    } else if (type == TypePrint) {
        // The print job is titled after the first item, using the same description as the preview.
        ShareTargets::printWithDialog(items, describeItem(items.first()), [type, done](const Error &error) {
            // A user cancel is not logged but still reports not completed.
            if (error && !error.isUserCancelled())
                qWarning("%s", qPrintable(error.description));
            if (done)
                done(type, !error);
        });
    } else if (type == TypeCopyToPasteboard) {
        // Copying has no asynchronous result, so it reports completed at once.
        ShareTargets::copyToPasteboard(items);
        if (done)
            done(type, true);
    } else if (done) {
        // Reached by a type that has no built-in path and no activity.
        done(type, false);
    }
}

void ActivityViewController::cancel()
{
    // The finish closure captures only the copied handler, not the sheet, so it does not reach
    // into the sheet after dismissal.
    CompletionHandler done = m_completion;
    auto finish = [done] {
        if (done)
            done(QString(), false);
    };
    if (presentingViewController())
        dismiss(Application::shared().animationsEnabled(), finish);
    else
        finish();
}

QWidget *ActivityViewController::makeRow(const QList<QPair<QString, QPair<QString, QPixmap>>> &targets,
                                         QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    auto *row = new QWidget(area);
    row->setObjectName(QStringLiteral("activityRow"));
    area->viewport()->setAutoFillBackground(false);
    auto *layout = new QHBoxLayout(row);
    for (const auto &target : targets) {
        auto *button = new QToolButton(row);
        // The target type doubles as the object name, so buttons can be found and styled by type.
        button->setObjectName(target.first);
        button->setText(target.second.first);
        button->setIcon(QIcon(target.second.second));
        // The images are drawn large for sharp scaling; shown at the bar glyph size.
        const int side = Device::idiom() == Device::Idiom::Pad ? 48 : 40;
        button->setIconSize(QSize(side, side));
        // On a pad this gives a width of at least 80 (48 + 32).
        button->setMinimumWidth(side + 32);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setAutoRaise(true);
        const QString type = target.first;
        // A click takes the same path as a programmatic chooseActivity, with its visibility and
        // re-entry checks.
        connect(button, &QToolButton::clicked, this, [this, type] { chooseActivity(type); });
        m_buttons.insert(type, button);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    area->setWidget(row);
    // Room is kept for the horizontal scroll bar so that, when it appears, it does not cover the
    // buttons; 4 adds a small margin.
    area->setMinimumHeight(row->sizeHint().height() + area->horizontalScrollBar()->sizeHint().height() + 4);
    return area;
}

QWidget *ActivityViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("activitySheet"));
    Theme::applyStyleSheet(view, QStringLiteral("#activitySheet{background:@cardBackground;}"
                                                "QScrollArea,#activityRow{background:transparent;}"
                                                "QToolButton{color:@primaryText;}"));
    auto *layout = new QVBoxLayout(view);
    auto *preview = new QLabel(view);
    preview->setObjectName(QStringLiteral("previewItem"));
    const QString text = describeItem(previewItem());
    // With three placeholders this reads as the first item's description followed by "and 2 more",
    // with %n giving the plural form; with none, previewItem is an invalid QVariant and the text
    // is empty.
    preview->setText(m_placeholders.size() > 1
                         ? QApplication::translate("ActivityViewController", "%1 and %n more", nullptr,
                                                   int(m_placeholders.size() - 1))
                               .arg(text)
                         : text);
    preview->setTextInteractionFlags(Qt::NoTextInteraction);
    preview->setMaximumWidth(520);
    preview->setWordWrap(false);
    Theme::applyTextColor(preview, Theme::Color::SecondaryText);
    layout->addWidget(preview);

    QList<QPair<QString, QPair<QString, QPixmap>>> own;
    for (Activity *activity : visibleApplicationActivities())
        own.append({activity->activityType(), {activity->activityTitle(), activity->activityImage()}});
    QList<QPair<QString, QPair<QString, QPixmap>>> desktop;
    for (const QString &type : visibleSystemActivityTypes())
        desktop.append({type, {systemTitle(type), systemImage(type)}});
    // The desktop targets come first on screen, although visibleActivityTypes lists the
    // application's activities first.
    layout->addWidget(makeRow(desktop, view));
    layout->addWidget(makeRow(own, view));

    auto *cancelButton = new QPushButton(QApplication::translate("ActivityViewController", "Cancel"), view);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    layout->addWidget(cancelButton);
    // The width is fixed at 540 to fit the preview's maximum of 520; the height follows the
    // laid-out content.
    setPreferredContentSize(QSize(540, view->sizeHint().height()));
    return view;
}

} // namespace platform
