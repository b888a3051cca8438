// The text editor's question before it saves over a document that holds
// content its writer cannot keep: nothing is dropped without the user's word.
#include "TextDocumentViewController.h"

#include "platform/ui/AlertController.h"

#include <QPointer>

using platform::AlertAction;
using platform::AlertController;

// True when saving may go on now; otherwise the alert is up and its buttons
// decide.
bool TextDocumentViewController::confirmUnkeptContent()
{
    if (m_unkept.isEmpty() || m_unkeptAccepted || m_newFile)
        return true;
    auto *alert = new AlertController(
        QStringLiteral("Some Content Cannot Be Saved"),
        QStringLiteral("\"%1\" holds %2, which this editor cannot save. Saving over it removes that from the "
                       "file; a copy keeps the original as it is.")
            .arg(m_fileName, m_unkept),
        AlertController::Style::Alert);
    const QPointer<TextDocumentViewController> self(this);
    alert->addAction(QStringLiteral("Save a Copy"), AlertAction::Style::Default, [self](AlertAction *) {
        if (self)
            self->saveAs();
    });
    alert->addAction(QStringLiteral("Save Anyway"), AlertAction::Style::Destructive, [self](AlertAction *) {
        if (!self)
            return;
        self->m_unkeptAccepted = true;
        self->save();
    });
    alert->addAction(QStringLiteral("Cancel"), AlertAction::Style::Cancel);
    if (!topPresentedViewController()->present(alert, true)) {
        delete alert;
        return false; // never saved over without the question
    }
    return false;
}
