// Documents and file versions on the cloud drive.
#include "CloudTestHome.h"

#include "platform/ubiquity/Document.h"
#include "platform/ubiquity/FileVersion.h"

#include <QDir>

using namespace platform;

class CloudDocumentTest : public CloudTestHome {
protected:
    // Turns the asynchronous saveToURL into a blocking call: it waits for the completion handler
    // and returns false if the handler never ran.
    bool save(const std::shared_ptr<Document> &doc, const QString &path, Document::SaveOperation op)
    {
        std::optional<bool> result;
        doc->saveToURL(path, op, [&](bool ok) { result = ok; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(false);
    }
};

TEST_F(CloudDocumentTest, SaveOperationsAndStates)
{
    auto doc = std::make_shared<Document>(cloudPath("d.txt"));
    // A new Document reports Closed until it is saved or opened.
    EXPECT_EQ(doc->documentState(), Document::Closed);
    doc->setContents("one");
    ASSERT_TRUE(save(doc, doc->fileURL(), Document::SaveOperation::ForCreating));
    EXPECT_EQ(doc->documentState(), Document::Normal);
    EXPECT_EQ(readFile(doc->fileURL()), "one");

    // Creating over an existing file fails, keeps the file and marks the error.
    auto again = std::make_shared<Document>(cloudPath("d.txt"));
    again->setContents("two");
    EXPECT_FALSE(save(again, again->fileURL(), Document::SaveOperation::ForCreating));
    // documentState holds flags, so SavingError is tested with a bit mask rather than by equality.
    EXPECT_TRUE(again->documentState() & Document::SavingError);
    EXPECT_EQ(readFile(doc->fileURL()), "one");
    EXPECT_TRUE(save(again, again->fileURL(), Document::SaveOperation::ForOverwriting));
    EXPECT_FALSE(again->documentState() & Document::SavingError);

    // Close saves what is unsaved.
    again->setContents("three");
    // Recording a done change makes the document unsaved, which gives closeWithCompletionHandler
    // something to write.
    again->updateChangeCount(Document::ChangeKind::Done);
    bool closed = false;
    again->closeWithCompletionHandler([&](bool ok) { closed = ok; });
    ASSERT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(readFile(doc->fileURL()), "three");
    EXPECT_FALSE(again->hasUnsavedChanges());
    EXPECT_EQ(again->documentState(), Document::Closed);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(cloudDocs()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    ASSERT_TRUE(waitUntil([&] {
        const auto r = record("d.txt");
        return r && r->isUploaded();
    }));
    // The conflict is added only after the upload, so the engine's record of the uploaded file
    // gains the conflict that the opened document must learn about.
    ctl({"conflict", "d.txt", "elsewhere"});
    auto opened = std::make_shared<Document>(cloudPath("d.txt"));
    // Opening reads the local file, so the contents are still three while the conflict is pending.
    ASSERT_TRUE(opened->openNow());
    EXPECT_EQ(opened->contents(), "three");
    // The state follows the engine's record once it has heard of the conflict.
    EXPECT_TRUE(waitUntil([&] { return opened->documentState() == Document::InConflict; }))
        << opened->documentState();
}

TEST_F(CloudDocumentTest, RemovingOneOtherVersionKeepsTheRest)
{
    ctl({"add", "v.txt", "current"});
    ctl({"conflict", "v.txt", "first"});
    ctl({"conflict", "v.txt", "second"});
    ASSERT_TRUE(waitUntil([&] { return record("v.txt") && record("v.txt")->otherVersions == 2; }));
    drive().startDownloadingUbiquitousItem(cloudPath("v.txt"));
    ASSERT_TRUE(waitUntil([&] { return status("v.txt") == DownloadStatus::Current; }));
    QList<FileVersion> others = FileVersion::otherVersionsOfItem(cloudPath("v.txt"));
    ASSERT_EQ(others.size(), 2);
    // remove returns an error value that is false when the removal worked. The count dropping to
    // one confirms that it did.
    ASSERT_FALSE(others[0].remove());
    others = FileVersion::otherVersionsOfItem(cloudPath("v.txt"));
    ASSERT_EQ(others.size(), 1);
    // The first other version is gone; the one named second remains and is still unresolved.
    EXPECT_EQ(others[0].contents(), "second");
    EXPECT_FALSE(others[0].isResolved());
    EXPECT_TRUE(others[0].description().contains("Other device"));
    // Removing the current version is refused, so remove returns a true error.
    EXPECT_TRUE(FileVersion::currentVersionOfItem(cloudPath("v.txt"))->remove()) << "the current version stays";
    // An item with no file has no current version.
    EXPECT_FALSE(FileVersion::currentVersionOfItem(cloudPath("absent.txt")));
}
