#pragma once

#include "activities/SaveTableViewController.h"
#include "components/richtext/RichTextView.h"
#include "EditorScreenSupport.h"
#include "platform/foundation/Error.h"
#include "platform/ui/ViewController.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class BVTableSender;
class PlainTextFeeder;
class QTextDocument;

namespace platform {
class BarButtonItem;
class NavigationController;
class TabBarController;
} // namespace platform

/*
 * The text editor: plain text ("txt", no formatting toolbar) and rich text
 * (anything else, with the toolbar). The screen that opens it hands the
 * content over (fileText or attrFileText); the editor itself never reads the
 * file.
 *
 * "Save" writes in place in the format the name's extension picks (RTF, UTF-8
 * text or the paginated PDF); for a new document, and for "save as" (a long
 * press or right click on "Save", or Ctrl+Shift+S), the save screen asks for
 * name, place and type. A save that succeeds posts "batchActionFinished"
 * (editor saved) and selects the file in the browsers; a plain save then
 * closes the editor, a save-as keeps it open under the new name. A save that
 * fails keeps the editor open with its text and says why. Local files are
 * replaced atomically; cloud files go through the iCloud store.
 *
 * Misspelled words are underlined when a dictionary for the language is
 * installed (Hunspell).
 *
 * Opening: openFile() for a local "txt", "rtf" or "rtfd", openCloudData() for
 * a cloud document's contents, newDocument() for an empty one; each presents
 * the editor in a navigation screen over `presenter` and answers it, or
 * answers nothing after one alert when the file cannot be read (such a file
 * is never opened, so it can never be saved back empty). A file is read,
 * decoded and made into a document on a worker, so the window keeps
 * answering while a long text opens; the editor is presented (and `opened`
 * hears it, or null) once the document is ready, unless `presenter` has gone.
 */
class TextDocumentViewController : public platform::ViewController,
                                   private SaveTableViewDelegate,
                                   private RichTextViewDataSource {
    Q_OBJECT
public:
    enum SaveType {
        SaveRtf = 0,
        SaveTxt = 1,
        SavePdf = 2
    };
    static QStringList fileTypes();
    // The text's font: larger on a pad (any thread).
    static QFont editorFont();
    static QStringList fileTypeDescriptions();
    static constexpr int MinFontSize = 6;
    static constexpr int MaxFontSize = 110;
    // Text files larger than this are not opened.
    static constexpr qint64 MaxFileBytes = qint64(256) * 1024 * 1024;

    using Opened = std::function<void(TextDocumentViewController *editor)>;
    static void openFile(const QString &filePath, platform::ViewController *presenter, Opened opened = {});
    static void openCloudData(const QUrl &url, const QByteArray &data, platform::ViewController *presenter,
                              Opened opened = {});
    // An empty "New Document.rtf" in `folder`.
    static TextDocumentViewController *newDocument(const QString &folder, bool ubique,
                                                   platform::ViewController *presenter);

    explicit TextDocumentViewController(QObject *parent = nullptr);
    ~TextDocumentViewController() override;

    // Content handed in before the editor appears; the rich text wins.
    QString fileText() const { return m_fileText; }
    void setFileText(const QString &text) { m_fileText = text; }
    // A long plain text is still going in (see PlainTextFeeder); Save waits.
    bool isLoading() const { return m_feeder != nullptr; }
    void setAttrFileText(std::unique_ptr<QTextDocument> document);
    // The encoding a plain text was read in; the title names it when it is
    // not UTF-8.
    QString textEncoding() const { return m_encoding; }
    void setTextEncoding(const QString &encoding) { m_encoding = encoding; }

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &name) { m_fileName = name; }
    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    QUrl url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }
    bool ubique() const { return m_ubique; }
    void setUbique(bool ubique) { m_ubique = ubique; }
    bool newFile() const { return m_newFile; }
    void setNewFile(bool newFile) { m_newFile = newFile; }
    bool isSaveAs() const { return m_saveAs; }
    bool isPlainText() const;

    // The browser named by "batchActionFinished"; none posts it without object.
    void setBrowser(BVTableSender *browser);

    // Made with the view.
    RichTextView *richTextView() const { return m_textView; }
    QTextDocument *document() const;
    platform::BarButtonItem *saveButton() const { return m_saveButton; }
    platform::BarButtonItem *closeButton() const { return m_closeButton; }

    // What the buttons do.
    void close();
    void save();
    void saveAs();
    // The save screen while it is up.
    SaveTableViewController *saveScreen() const;
    void saveFileDetails(SaveTableViewController *screen, const std::optional<QString> &file) override;

    platform::Error lastError() const { return m_lastError; }

    // What the opened document held that saving it as RTF cannot keep (a
    // summary such as "2 section breaks"; empty when nothing). Before the
    // first save in place the editor says so and offers "Save a Copy" (the
    // save screen) or "Save Anyway".
    QString unkeptContent() const { return m_unkept; }
    void setUnkeptContent(const QString &summary) { m_unkept = summary; }

Q_SIGNALS:
    // A write has ended: written, or failed (the editor stays and says why).
    void saveFinished(bool saved);

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    QWidget *initialFocusWidget() const override;

private:
    bool richTextViewShowsToolbar(RichTextView *view) override;
    QList<int> richTextViewFontSizes(RichTextView *view) override;
    int richTextViewFeatures(RichTextView *view) override;

    void fillContent();
    void updateTitle();
    void attachLongPress();
    platform::NavigationController *prepareSaveScreen();
    QByteArray encode(int type, const QString &fullPath, platform::Error *error) const;
    void finishSave(const QString &fullPath, bool cloud);
    void failSave(const QString &fullPath, const platform::Error &error);
    bool confirmUnkeptContent();
    void setTabBarHidden(bool hidden);
    void dismissEditor();
    static TextDocumentViewController *presentOver(TextDocumentViewController *editor,
                                                   platform::ViewController *presenter);

    QPointer<RichTextView> m_textView;
    PlainTextFeeder *m_feeder = nullptr;
    QPointer<platform::BarButtonItem> m_saveButton;
    QPointer<platform::BarButtonItem> m_closeButton;
    QPointer<QWidget> m_longPressTarget;
    QPointer<platform::NavigationController> m_saveNavigation;
    editor::SaveProgress m_progress;
    QPointer<platform::ViewController> m_browserScreen;
    QPointer<platform::TabBarController> m_tabBar;
    bool m_tabBarWasHidden = false;
    bool m_hidingTabBar = false;

    QString m_fileText;
    std::unique_ptr<QTextDocument> m_attrFileText;
    QString m_encoding;
    QString m_fileName;
    QString m_path;
    QUrl m_url;
    bool m_ubique = false;
    bool m_newFile = false;
    bool m_saveAs = false;
    bool m_contentFilled = false;
    bool m_spellCheckerSet = false;
    bool m_saving = false;
    platform::Error m_lastError;
    QString m_unkept;
    bool m_unkeptAccepted = false;
};
