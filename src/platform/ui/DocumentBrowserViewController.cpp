/*
 * Builds a browser screen from a bar, with the title and the trailing buttons, above an embedded
 * non-native QFileDialog. The files chosen in it become local file URLs handed to
 * didPickDocumentURLs through pickDocuments, and rejecting it triggers the first trailing button.
 * The directory, creation setting and trailing items are read when loadView runs, so changes made
 * later do not reach a dialog already built.
 */
#include "DocumentBrowserViewController.h"

#include "Theme.h"

#include "platform/foundation/Localization.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QAbstractButton>
#include <QLabel>
#include <QVBoxLayout>

namespace platform {

DocumentBrowserViewController::DocumentBrowserViewController(const QStringList &contentTypes, QObject *parent)
    : ViewController(parent), m_types(contentTypes), m_directory(QDir::homePath())
{
    // Browsing starts in the home folder until setDirectory changes it.
    setTitle(L("Browse"));
}

void DocumentBrowserViewController::setAdditionalTrailingNavigationBarButtonItems(const QList<BarButtonItem *> &items)
{
    m_trailing = items;
    // Items without a parent are adopted so they live as long as this controller; items that
    // already have one keep their owner.
    for (BarButtonItem *item : items)
        if (!item->parent())
            item->setParent(this);
}

void DocumentBrowserViewController::pickDocuments(const QList<QUrl> &urls)
{
    // An empty choice or a missing handler reports nothing.
    if (!urls.isEmpty() && didPickDocumentURLs)
        didPickDocumentURLs(this, urls);
}

QWidget *DocumentBrowserViewController::loadView()
{
    auto *view = new QWidget;
    Theme::applyStyleSheet(view, QStringLiteral("QWidget#bar{background:@barBackground;}"
                                                "QLabel#barTitle{color:@primaryText;font-weight:bold;}"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new QWidget(view);
    bar->setObjectName(QStringLiteral("bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    auto *barLayout = new QHBoxLayout(bar);
    auto *titleLabel = new QLabel(title(), bar);
    titleLabel->setObjectName(QStringLiteral("barTitle"));
    barLayout->addWidget(titleLabel);
    barLayout->addStretch();
    for (BarButtonItem *item : m_trailing)
        barLayout->addWidget(item->makeButton(bar));
    layout->addWidget(bar);

    auto *dialog = new QFileDialog(view);
    // Qt::Widget turns the dialog into a child widget that sits in the layout instead of a window
    // of its own.
    dialog->setWindowFlags(Qt::Widget);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setDirectory(m_directory);
    // Without document creation the dialog is read-only.
    if (!m_allowsCreation)
        dialog->setOption(QFileDialog::ReadOnly);
    dialog->setLabelText(QFileDialog::Accept, L("Open"));
    // The answers are queued: what they do may close this screen, and with
    // it the dialog, which must first return from its own accept or reject.
    connect(
        dialog, &QFileDialog::filesSelected, this,
        [this](const QStringList &files) {
            QList<QUrl> urls;
            for (const QString &f : files)
                urls << QUrl::fromLocalFile(f);
            pickDocuments(urls);
        },
        Qt::QueuedConnection);
    // The dialog hides itself when answered; inside the screen it stays.
    connect(dialog, &QFileDialog::finished, dialog, [dialog](int) { dialog->show(); });
    connect(
        dialog, &QFileDialog::rejected, this,
        [this] {
            // With no trailing buttons a cancel only hides and reshows the dialog.
            if (!m_trailing.isEmpty())
                m_trailing.first()->trigger();
        },
        Qt::QueuedConnection);
    // Stretch 1 gives the dialog all the height below the bar.
    layout->addWidget(dialog, 1);
    m_dialog = dialog;
    setPreferredContentSize(QSize(720, 520));
    return view;
}

} // namespace platform
