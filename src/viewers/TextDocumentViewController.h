#pragma once

#include "activities/SaveTableViewController.h"
#include "components/richtext/PlainTextFormat.h"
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
struct DecodedText;
struct EncodedText;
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
 * "Save" writes in place in the format the name's extension picks (RTF, plain
 * text or the paginated PDF); for a new document, and for "save as" (a long
 * press or right click on "Save", or Ctrl+Shift+S), the save screen asks for
 * name, place and type. A save that succeeds posts "batchActionFinished"
 * (editor saved) and selects the file in the browsers; a plain save then
 * closes the editor, a save-as keeps it open under the new name. A save that
 * fails keeps the editor open with its text and says why. Local files are
 * replaced atomically; cloud files go through the iCloud store.
 *
 * Plain text is saved as it was read: in its encoding, with its byte-order
 * mark and its line ends (see PlainTextDecoder). The title names an encoding
 * other than UTF-8; the encoding button (beside Close) shows the encoding
 * and line ends and opens the menu that changes them: another encoding reads
 * the file's bytes again (on a worker; after asking when the text was edited
 * or the bytes do not decode), or keeps the text and saves it in that
 * encoding. A text with bytes that did not decode (shown as replacement
 * marks) asks before the first save over the file, as content the RTF
 * writer cannot keep does; a text the encoding cannot hold asks, and is
 * never written with '?' in its place.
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
    // A long plain text is still going in (see PlainTextFeeder), or the file
    // is being read again in another encoding; Save waits.
    bool isLoading() const { return m_feeder != nullptr || m_rereading; }
    void setAttrFileText(std::unique_ptr<QTextDocument> document);
    // How a plain text is saved: the encoding it was read in (the title
    // names it when it is not UTF-8), its byte-order mark and line ends.
    QString textEncoding() const { return m_format.encoding; }
    PlainTextFormat plainTextFormat() const { return m_format; }
    // What opened a plain text: its format, the file's bytes (read again
    // when another encoding is chosen) and the byte sequences that did not
    // decode.
    void setPlainTextSource(const PlainTextFormat &format, const QByteArray &bytes, qsizetype invalidSequences);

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
    // Plain text only: shows the encoding and line ends, opens their menu.
    platform::BarButtonItem *encodingButton() const { return m_encodingButton; }

    // What the buttons do.
    void close();
    void save();
    void saveAs();
    // The save screen while it is up.
    SaveTableViewController *saveScreen() const;
    void saveFileDetails(SaveTableViewController *screen, const std::optional<QString> &file) override;

    platform::Error lastError() const { return m_lastError; }

    // The encoding menu (an action sheet): each offered encoding, and the
    // line ends. What its buttons do:
    void showEncodingMenu();
    void chooseEncoding(const QString &encoding);
    void showLineEndingMenu();
    void chooseLineEnding(LineEnding ending);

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
    void feedPlainText(QString text);
    void updateTitle();
    void updateBarButtons();
    void attachLongPress();
    platform::NavigationController *prepareSaveScreen();
    void writeFile(const QString &fullPath, bool cloud, int type);
    QByteArray encode(int type, const QString &fullPath, platform::Error *error) const;
    EncodedText encodePlainText() const;
    void askUnrepresentable(const EncodedText &encoded, const QString &fullPath, bool cloud);
    void rereadAs(const QString &encoding);
    void applyReading(DecodedText &decoded);
    void keepTextIn(const QString &encoding);
    QString lossSummary(qsizetype invalidSequences) const;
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
    QPointer<platform::BarButtonItem> m_encodingButton;
    QPointer<QWidget> m_longPressTarget;
    QPointer<platform::NavigationController> m_saveNavigation;
    editor::SaveProgress m_progress;
    QPointer<platform::ViewController> m_browserScreen;
    QPointer<platform::TabBarController> m_tabBar;
    bool m_tabBarWasHidden = false;
    bool m_hidingTabBar = false;

    QString m_fileText;
    std::unique_ptr<QTextDocument> m_attrFileText;
    PlainTextFormat m_format;
    QByteArray m_bytes; // the plain-text file as read (or last saved)
    bool m_lineEndingChosen = false;
    bool m_rereading = false;
    // Set again once a text read again is all in (see applyReading).
    std::shared_ptr<SpellChecker> m_spellCheckerAfterFeed;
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
