#pragma once

#include <QWidget>

class QLineEdit;
class QProgressBar;
class QToolButton;
class QWebEngineProfile;
class QWebEnginePage;
class QWebEngineView;

/*
 * The web browser component: an address bar that turns typed text into an
 * address or a web search, a thin progress bar, the page, and a toolbar with
 * back, forward, reload (stop while loading) and share. The page is made on
 * the given profile and blocks, while it shows a web archive, every request
 * that would leave the archive. The owner decides what share does.
 */
class WebBrowserView : public QWidget {
    Q_OBJECT
public:
    static inline const QString AddressPlaceholder = QStringLiteral("Search or enter website name");

    explicit WebBrowserView(QWebEngineProfile *profile, QWidget *parent = nullptr);
    ~WebBrowserView() override;

    QWebEngineView *webView() const { return m_view; }
    QWebEnginePage *page() const { return m_page; }
    QLineEdit *addressBar() const { return m_address; }
    QProgressBar *progressBar() const { return m_progress; }
    QToolButton *backButton() const { return m_back; }
    QToolButton *forwardButton() const { return m_forward; }
    QToolButton *reloadButton() const { return m_reload; }
    QToolButton *shareButton() const { return m_share; }
    bool isLoading() const { return m_loading; }

    // Shows `text` in the address bar unless the person is editing it.
    void setAddressText(const QString &text);
    // Empties the progress bar and hides it.
    void clearProgress();

Q_SIGNALS:
    // The person entered text in the address bar; `url` is what it reads as.
    void addressEntered(const QUrl &url);
    // The reload button was tapped while not loading.
    void reloadRequested();
    void shareRequested();

private:
    void updateButtons();
    QToolButton *makeButton(char32_t glyph, const QString &label);

    QWebEngineView *m_view = nullptr;
    QWebEnginePage *m_page = nullptr;
    QLineEdit *m_address = nullptr;
    QProgressBar *m_progress = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    QToolButton *m_reload = nullptr;
    QToolButton *m_share = nullptr;
    bool m_loading = false;
};
