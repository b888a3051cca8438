#pragma once

#include "DocumentPicker.h"
#include "ViewController.h"

#include <QList>
#include <QPixmap>
#include <QPointer>

#include <functional>

class QVBoxLayout;

namespace platform {

// The document menu: the app's own options (an icon and a title each) above
// the places documents can be picked from (here: the file dialog, "Browse…"),
// and "Cancel". Choosing an option dismisses the menu, then runs its handler;
// choosing a place dismisses it and hands a DocumentPicker in the menu's mode
// to didPickDocumentPicker; cancelling (or closing it any other way) reports
// wasCancelled. Exactly one of these happens per presentation.
class DocumentMenu : public ViewController {
    Q_OBJECT
public:
    enum class Order {
        First, // before the places, in the order added
        Last   // after the places
    };
    using Handler = std::function<void()>;

    DocumentMenu(const QStringList &documentTypes, DocumentPicker::Mode mode, QObject *parent = nullptr);
    DocumentMenu(const QUrl &url, DocumentPicker::Mode mode, QObject *parent = nullptr);

    DocumentPicker::Mode mode() const { return m_mode; }
    QUrl url() const { return m_url; }
    void addOption(const QString &title, const QPixmap &image, Order order, Handler handler);
    // The rows in the order shown: the options, the places ("Browse…").
    QStringList rowTitles() const;
    QPixmap imageForOption(const QString &title) const;
    static QString browseTitle();

    // What a tap on the row does; false for an unknown title.
    bool pressRow(const QString &title);
    void cancel();

    std::function<void(DocumentMenu *, DocumentPicker *)> didPickDocumentPicker;
    std::function<void(DocumentMenu *)> wasCancelled;

protected:
    QWidget *loadView() override;
    void viewDidDisappear(bool animated) override;

private:
    struct Option {
        QString title;
        QPixmap image;
        Order order;
        Handler handler; // none: the file dialog
    };
    QList<Option> rows() const;
    void finish(std::function<void()> then);

    QStringList m_types;
    QUrl m_url;
    DocumentPicker::Mode m_mode;
    QList<Option> m_options;
    bool m_answered = false;
};

} // namespace platform
