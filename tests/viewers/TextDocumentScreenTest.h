#pragma once

// The text editor's screen tests: an editor opened on the worker and
// presented over `root`, with helpers to edit, save and read its alerts.
#include "EditorScreenTest.h"
#include "UiTestSupport.h"

#include "activities/SaveTableViewController.h"
#include "components/richtext/RichTextView.h"
#include "platform/foundation/Device.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "viewers/TextDocumentViewController.h"

#include <QLineEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>
#include <memory>
#include <optional>

using platform::AlertController;

class TextDocumentTest : public EditorScreenTest {
protected:
    void SetUp() override
    {
        // A pad, before the root screen is shown.
        platform::Device::setIdiom(platform::Device::Idiom::Pad);
        EditorScreenTest::SetUp();
    }

    // Opens on the worker and waits for the answer: the editor, or null.
    static TextDocumentViewController *opened(const std::function<void(TextDocumentViewController::Opened)> &start)
    {
        auto answer = std::make_shared<std::optional<QPointer<TextDocumentViewController>>>();
        start([answer](TextDocumentViewController *editor) { *answer = editor; });
        EXPECT_TRUE(waitUntil([answer] { return answer->has_value(); }, 20000));
        return answer->has_value() ? answer->value().data() : nullptr;
    }
    TextDocumentViewController *openAt(const QString &path, platform::ViewController *presenter)
    {
        return opened([&](auto done) { TextDocumentViewController::openFile(path, presenter, done); });
    }
    TextDocumentViewController *open(const QString &path)
    {
        TextDocumentViewController *editor = openAt(path, &root);
        EXPECT_TRUE(editor);
        if (editor) {
            EXPECT_EQ(root.presentedViewController(), editor->navigationController());
        }
        return editor;
    }
    bool editorUp(TextDocumentViewController *editor) const
    {
        return editor && root.presentedViewController() == editor->navigationController();
    }
    // The alert over the editor, if one is up.
    AlertController *alertOver(TextDocumentViewController *editor)
    {
        if (!editor || !editor->navigationController())
            return nullptr;
        return qobject_cast<AlertController *>(editor->navigationController()->presentedViewController());
    }
    // Selects `word` in the editor.
    static void select(TextDocumentViewController *editor, const QString &word)
    {
        const QTextCursor found = editor->document()->find(word);
        ASSERT_FALSE(found.isNull());
        editor->richTextView()->setTextCursor(found);
    }
    static void typeAtEnd(TextDocumentViewController *editor, const QString &text)
    {
        QTextCursor cursor = editor->richTextView()->textCursor();
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
        editor->richTextView()->setTextCursor(cursor);
    }
    // Save as through the save screen: name, type index, then "Save".
    static void saveAs(TextDocumentViewController *editor, const QString &name, int type)
    {
        editor->saveAs();
        SaveTableViewController *save = editor->saveScreen();
        ASSERT_TRUE(save);
        save->pickType(type);
        save->filenameField()->setText(name);
        save->checkFileName(name);
        ASSERT_TRUE(save->saveButton()->isEnabled());
        save->save();
    }

};
