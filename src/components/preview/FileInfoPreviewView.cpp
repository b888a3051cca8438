/*
 * Builds a centred card for a file that is not previewed. showFile fills the icon, name, details
 * and note labels, and rebuilds the Open With buttons from DesktopApplications::forMimeType. Each
 * button calls openWith with its application id, which launches the file and writes the outcome
 * into the status label. m_path and m_apps are kept from the last showFile for openWith to use.
 */
#include "FileInfoPreviewView.h"

#include "platform/ui/Theme.h"

#include <QDateTime>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>

using platform::Theme;

FileInfoPreviewView::FileInfoPreviewView(QWidget *parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_name(new QLabel(this)), m_details(new QLabel(this)),
      m_note(new QLabel(this)), m_status(new QLabel(this)), m_appsBox(new QWidget(this)),
      m_appsLayout(new QVBoxLayout(m_appsBox))
{
    setObjectName(QStringLiteral("previewFileInfo"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    // The stretch above is 1 and the stretch below is 2, so spare height puts the card about a
    // third of the way down.
    layout->addStretch(1);
    // Each label is centred and wraps, so long names and notes do not widen the card.
    for (QLabel *label : {m_icon, m_name, m_details, m_note, m_status}) {
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    m_name->setObjectName(QStringLiteral("previewFileName"));
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_name->setFont(Theme::current().font(Theme::Font::SheetTitle));
    m_details->setObjectName(QStringLiteral("previewFileDetails"));
    m_note->setObjectName(QStringLiteral("previewFileNote"));
    m_status->setObjectName(QStringLiteral("previewOpenWithStatus"));
    Theme::applyTextColor(m_name, Theme::Color::PrimaryText);
    Theme::applyTextColor(m_details, Theme::Color::SecondaryText);
    // The note tells why the file is not shown, hence the destructive colour.
    Theme::applyTextColor(m_note, Theme::Color::Destructive);
    Theme::applyTextColor(m_status, Theme::Color::SecondaryText);
    m_appsBox->setObjectName(QStringLiteral("previewOpenWith"));
    m_appsLayout->setContentsMargins(0, 12, 0, 0);
    m_appsLayout->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_appsBox, 0, Qt::AlignHCenter);
    layout->addStretch(2);
}

void FileInfoPreviewView::showFile(const QString &path, const QString &note)
{
    m_path = path;
    const QFileInfo info(path);
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(info);
    m_mimeType = mime.name();
    // Icons are tried in this order: the MIME type's own theme icon, its generic theme icon, then
    // the platform's icon for the file.
    QIcon icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
    if (icon.isNull())
        icon = QFileIconProvider().icon(info);
    m_icon->setPixmap(icon.pixmap(96, 96));
    m_name->setText(info.fileName());

    const QLocale locale;
    QStringList details;
    // Uses the MIME comment, or the type name when the comment is empty.
    details << (mime.comment().isEmpty() ? m_mimeType : mime.comment());
    // The size line appears only for regular files.
    if (info.isFile())
        details << locale.formattedDataSize(info.size());
    const QDateTime created = info.birthTime();
    // birthTime is invalid where creation time is not recorded, and the line is then skipped.
    if (created.isValid())
        details << tr("Created %1").arg(locale.toString(created, QLocale::LongFormat));
    details << tr("Modified %1").arg(locale.toString(info.lastModified(), QLocale::LongFormat));
    m_details->setText(details.join(QLatin1Char('\n')));
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    m_status->clear();

    // The previous file's title and buttons are deleted, widget and layout item both, before the
    // new ones are added.
    while (QLayoutItem *item = m_appsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Stored so that openWith can name the application it launched.
    m_apps = DesktopApplications::forMimeType(m_mimeType);
    auto *title = new QLabel(m_apps.isEmpty() ? tr("No application on this computer opens this kind of file.")
                                              : tr("Open With"),
                             m_appsBox);
    title->setAlignment(Qt::AlignHCenter);
    Theme::applyTextColor(title, Theme::Color::SecondaryText);
    m_appsLayout->addWidget(title);
    for (const DesktopApplication &app : m_apps) {
        auto *button = new QPushButton(QIcon::fromTheme(app.iconName), app.name, m_appsBox);
        button->setObjectName(QStringLiteral("openWith:") + app.id);
        button->setMinimumWidth(220);
        // The id is captured by value, so each button keeps its own id whatever m_apps holds
        // later.
        connect(button, &QPushButton::clicked, this, [this, id = app.id] { openWith(id); });
        m_appsLayout->addWidget(button);
    }
}

bool FileInfoPreviewView::openWith(const QString &applicationId)
{
    // The lookup only supplies the success text. An id not in m_apps is still launched and named
    // by the id itself.
    const auto it = std::find_if(m_apps.begin(), m_apps.end(),
                                 [&](const DesktopApplication &a) { return a.id == applicationId; });
    const QString name = it != m_apps.end() ? it->name : applicationId;
    const platform::Error error = DesktopApplications::launch(applicationId, m_path);
    // A set Error converts to true, and its description replaces the success text.
    m_status->setText(error ? error.description : tr("Opened in %1.").arg(name));
    return !error;
}

QString FileInfoPreviewView::detailText() const { return m_details->text(); }
QString FileInfoPreviewView::statusText() const { return m_status->text(); }
