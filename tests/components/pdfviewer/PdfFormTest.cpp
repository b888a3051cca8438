// Form fields: read from the file with their values, and drawn over the
// pages where the engine draws nothing.
#include "PdfFixtures.h"
#include "TestHome.h"

#include "components/pdfviewer/PdfFormFields.h"
#include "components/pdfviewer/PdfFormPainter.h"
#include "components/pdfviewer/PdfRenderQueue.h"

#include <QPdfDocument>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Answers the first field with that name, or null when the page is null or nothing matches; the
// pointer points into the page's own list.
const PdfFormField *fieldNamed(const PdfPageForm *page, const QString &name)
{
    if (!page)
        return nullptr;
    for (const PdfFormField &field : page->fields)
        if (field.name == name)
            return &field;
    return nullptr;
}

// The share of pixels in `rect` of `image` for which `test` holds.
double share(const QImage &image, const QRect &rect, const std::function<bool(QColor)> &test)
{
    // Pixels outside the image are left out; an empty overlap gives 0 instead of a division by
    // zero.
    const QRect r = rect.intersected(image.rect());
    qint64 count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += test(image.pixelColor(x, y));
    // The area is taken in 64 bits so a large rect cannot overflow int.
    return r.isEmpty() ? 0 : double(count) / (qint64(r.width()) * r.height());
}

// Lightness runs from 0 to 255; under 100 catches black letters and borders.
bool dark(QColor c) { return c.lightness() < 100; }
// The fixtures' ground [1 1 0.6] is (255, 255, 153): blue under 190 tells it from white.
bool yellow(QColor c) { return c.red() > 220 && c.green() > 220 && c.blue() < 190; }
// Matches the combo box's "0 0 1 rg" letters, which are pure blue.
bool blue(QColor c) { return c.blue() > 150 && c.red() < 120 && c.green() < 120; }

} // namespace

class PdfFormTest : public TestHome {
protected:
    // The documents folder is made first, so the file can be written into it.
    QString writeForm(const QString &name, const QByteArray &bytes)
    {
        makeFolder(QString());
        return makeFile(name, bytes);
    }
};

TEST_F(PdfFormTest, EachFieldIsReadWithItsValueKindAndPlace)
{
    const QString path = writeForm(QStringLiteral("form.pdf"), formAndOutlinePdf());
    // The last argument is the page count the engine found; with a count that differs from the
    // file's, nothing is read (see the next test).
    const auto forms = PdfFormFields::read(path, {}, 3);
    // All five fields sit on page 0, so page 1 has no form at all and answers null.
    ASSERT_EQ(forms->fieldCount(), 5);
    EXPECT_TRUE(forms->page(0));
    EXPECT_FALSE(forms->page(1));
    struct Case {
        const char *name;
        PdfFormField::Kind kind;
        const char *text;
        bool on;
        QRectF rect;
    };
    using K = PdfFormField::Kind;
    // Each PDF /Rect [x1 y1 x2 y2] becomes x, y, width, height in page points with y kept as
    // written: [72 600 372 630] gives (72, 600, 300, 30).
    for (const Case &c : {Case{"name", K::Text, "Ada Lovelace", false, QRectF(72, 600, 300, 30)},
                          Case{"agree", K::CheckBox, "", true, QRectF(72, 550, 24, 24)},
                          Case{"spam", K::CheckBox, "", false, QRectF(72, 510, 24, 24)},
                          Case{"colour", K::ComboBox, "Green", false, QRectF(72, 460, 200, 24)},
                          Case{"notes", K::Text, "", false, QRectF(72, 380, 300, 60)}}) {
        SCOPED_TRACE(c.name);
        const PdfFormField *field = fieldNamed(forms->page(0), QLatin1String(c.name));
        ASSERT_TRUE(field);
        EXPECT_EQ(field->kind, c.kind);
        EXPECT_EQ(field->text, QLatin1String(c.text));
        EXPECT_EQ(field->on, c.on);
        EXPECT_EQ(field->rect, c.rect);
    }
    const PdfFormField *name = fieldNamed(forms->page(0), QStringLiteral("name"));
    // The size comes from "/Helv 14 Tf", the ground from /MK /BG, the blue from "0 0 1 rg", and
    // multiline from /Ff 4096, the Multiline flag bit.
    EXPECT_EQ(name->fontSize, 14);
    EXPECT_EQ(name->background, QColor::fromRgbF(1, 1, 0.6f));
    EXPECT_EQ(fieldNamed(forms->page(0), QStringLiteral("colour"))->textColor, QColor(Qt::blue));
    EXPECT_TRUE(fieldNamed(forms->page(0), QStringLiteral("notes"))->multiline);
}

TEST_F(PdfFormTest, FilesWithoutAUsableFormGiveNoFieldsAndNeverThrow)
{
    makeFolder(QString());
    const QString plain = docPath(QStringLiteral("plain.pdf"));
    ASSERT_TRUE(writeTestPdf(plain, 2));
    const QString form = writeForm(QStringLiteral("form.pdf"), formAndOutlinePdf());
    struct Case {
        const char *name;
        QString path;
        int pageCount;
    };
    // "page counts differ" gives 4 for a file of 3 pages, and the last case is a folder whose name
    // ends in .pdf.
    for (const Case &c : {Case{"no form", plain, 2},
                          // The engine found other pages: fields would land on the wrong ones.
                          Case{"page counts differ", form, 4},
                          Case{"not a PDF", writeForm(QStringLiteral("text.pdf"), "just words\n"), 1},
                          Case{"missing", docPath(QStringLiteral("none.pdf")), 1},
                          Case{"a folder", makeFolder(QStringLiteral("dir.pdf")), 1}}) {
        SCOPED_TRACE(c.name);
        const auto forms = PdfFormFields::read(c.path, {}, c.pageCount);
        // Every case answers an object, empty, never null.
        ASSERT_TRUE(forms);
        EXPECT_TRUE(forms->isEmpty());
        EXPECT_FALSE(forms->page(0));
    }
    // A field that lists itself among its kids is read once (or not at all).
    const QString looping = writeForm(QStringLiteral("loop.pdf"), handWrittenPdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /P 3 0 R /FT /Tx /T (loop) /V (again) /Rect [10 10 100 30] "
        "/Kids [4 0 R] /Parent 4 0 R >>",
    }));
    // Field 4 is its own parent and its own kid; reading must end and give one field at most.
    EXPECT_LE(PdfFormFields::read(looping, {}, 1)->fieldCount(), 1);
}

TEST_F(PdfFormTest, FieldsAreDrawnWithTheirValuesWhereTheEngineDrawsNothing)
{
    const QString path = writeForm(QStringLiteral("form.pdf"), formAndOutlinePdf());
    QPdfDocument document;
    ASSERT_EQ(document.load(path), QPdfDocument::Error::None);
    const auto forms = PdfFormFields::read(path, {}, document.pageCount());
    const QSize size(612, 792);
    // 612 x 792 pixels for a 612 x 792 point page: one pixel per point.
    const QImage bare = PdfRenderQueue::renderPage(&document, 0, size);
    const QImage filled = PdfRenderQueue::renderPage(&document, 0, size, forms.get());
    const PdfPageForm *page = forms->page(0);
    ASSERT_TRUE(page);
    // Maps a field's page rect to pixels of an image of this size.
    const QTransform toImage = PdfFormPainter::pageToImage(*page, size);
    const auto where = [&](const char *name) {
        return toImage.mapRect(fieldNamed(page, QLatin1String(name))->rect).toAlignedRect();
    };
    // The engine leaves every field blank.
    for (const char *name : {"name", "agree", "colour", "notes"})
        EXPECT_EQ(share(bare, where(name), dark), 0) << name;

    // The text field: its yellow ground, its border and its value in dark letters.
    const QRect name = where("name");
    // More than half yellow; inset by 4 pixels the border is excluded, so dark pixels there are
    // letters.
    EXPECT_GT(share(filled, name, yellow), 0.5);
    EXPECT_GT(share(filled, name.adjusted(4, 4, -4, -4), dark), 0.03);
    // The value starts at the left and ends well before the right: "Ada
    // Lovelace" at 14 points is about 90 points wide.
    EXPECT_GT(share(filled, QRect(name.left() + 4, name.top() + 4, 80, name.height() - 8), dark), 0.05);
    EXPECT_EQ(share(filled, QRect(name.left() + 150, name.top() + 4, 140, name.height() - 8), dark), 0);
    // The check box that is on has a mark inside its border; the one that is off has none.
    const auto inside = [](QRect r) { return r.adjusted(r.width() / 4, r.height() / 4, -r.width() / 4, -r.height() / 4); };
    EXPECT_GT(share(filled, inside(where("agree")), dark), 0.1);
    EXPECT_EQ(share(filled, inside(where("spam")), dark), 0);
    // The box that is off still has a dark border, more than 5 % of its area.
    EXPECT_GT(share(filled, where("spam"), dark), 0.05); // its border
    // The combo box shows its choice in the form's blue.
    EXPECT_GT(share(filled, where("colour"), blue), 0.005);
    // The empty field shows its border only.
    EXPECT_EQ(share(filled, inside(where("notes")), dark), 0);
}

TEST_F(PdfFormTest, AFieldLandsOnItsPlaceOfTheContentOnTurnedAndCroppedPages)
{
    // A black box in the page's content and a yellow text field on exactly
    // the same rectangle: drawn in the right place, the field hides the box.
    struct Case {
        const char *name;
        QByteArray pageExtras;
        QSize shown; // the page's size as shown, in points
    };
    for (const Case &c : {Case{"upright", "", {612, 792}}, Case{"turned 90", "/Rotate 90", {792, 612}},
                          Case{"turned 180", "/Rotate 180", {612, 792}}, Case{"turned 270", "/Rotate -90", {792, 612}},
                          Case{"cropped", "/CropBox [50 100 562 742]", {512, 642}}}) {
        SCOPED_TRACE(c.name);
        const QString path = writeForm(QStringLiteral("turned.pdf"), handWrittenPdf({
            "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + c.pageExtras +
                " /Contents 5 0 R /Annots [4 0 R] >>",
            "<< /Type /Annot /Subtype /Widget /P 3 0 R /FT /Tx /T (box) /V () /Rect [100 500 300 560] "
            "/MK << /BG [1 1 0.6] >> >>",
            pdfStream("0 0 0 rg 100 500 200 60 re f"),
        }));
        QPdfDocument document;
        ASSERT_EQ(document.load(path), QPdfDocument::Error::None);
        // The engine's page size already includes the rotation or crop, and the images are
        // rendered at that size.
        EXPECT_EQ(document.pagePointSize(0).toSize(), c.shown);
        const auto forms = PdfFormFields::read(path, {}, 1);
        ASSERT_EQ(forms->fieldCount(), 1);
        const QImage bare = PdfRenderQueue::renderPage(&document, 0, c.shown);
        const QImage filled = PdfRenderQueue::renderPage(&document, 0, c.shown, forms.get());
        const QRect all = bare.rect();
        ASSERT_GT(share(bare, all, dark), 0.01); // the box is there...
        // The dark area must fall below a fiftieth of what it was, and the yellow must cover about
        // the same share as the box did, within 0.5 %.
        EXPECT_LT(share(filled, all, dark), share(bare, all, dark) / 50); // ...and the field covers it
        EXPECT_NEAR(share(filled, all, yellow), share(bare, all, dark), 0.005);
    }
}

TEST_F(PdfFormTest, AFormTheOfficeSuiteExportedShowsItsValues)
{
    // A web form converted by the office suite: its fields come with
    // appearances of their own, which the engine does not draw either.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // The test needs the office program to make the file, and is skipped without it.
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice is not installed (scripts/setup installs libreoffice-writer-nogui)";
    const QString html = writeForm(QStringLiteral("office.html"),
                                   "<html><body><h2>Your details</h2><form>"
                                   "<p>Name: <input type=\"text\" name=\"fullname\" value=\"Grace Hopper\"></p>"
                                   "<p>Agree: <input type=\"checkbox\" name=\"agree\" checked></p>"
                                   "<p>Colour: <select name=\"colour\"><option>Red</option>"
                                   "<option selected>Green</option></select></p></form></body></html>");
    QProcess office;
    office.setWorkingDirectory(docPath(QString()));
    // A profile under the test home and a headless run keep the conversion away from any user
    // profile and any screen.
    office.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + home() + QStringLiteral("/office-profile"),
                           QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                           QStringLiteral("pdf:writer_pdf_Export"), QStringLiteral("--outdir"), docPath(QString()), html});
    ASSERT_TRUE(office.waitForFinished(180000));
    const QString path = docPath(QStringLiteral("office.pdf"));
    QPdfDocument document;
    ASSERT_EQ(document.load(path), QPdfDocument::Error::None) << office.readAllStandardError().constData();
    const auto forms = PdfFormFields::read(path, {}, document.pageCount());
    ASSERT_EQ(forms->fieldCount(), 3);
    const PdfPageForm *page = nullptr;
    int index = 0;
    // The loop stops at the first page with fields, but only after incrementing index once more,
    // so the next line steps back to that page.
    for (; index < document.pageCount() && !page; ++index)
        page = forms->page(index);
    ASSERT_TRUE(page);
    --index;
    const PdfFormField *name = fieldNamed(page, QStringLiteral("fullname"));
    const PdfFormField *agree = fieldNamed(page, QStringLiteral("agree"));
    const PdfFormField *colour = fieldNamed(page, QStringLiteral("colour"));
    ASSERT_TRUE(name && agree && colour);
    EXPECT_EQ(name->kind, PdfFormField::Kind::Text);
    EXPECT_EQ(name->text, QStringLiteral("Grace Hopper"));
    EXPECT_EQ(agree->kind, PdfFormField::Kind::CheckBox);
    EXPECT_TRUE(agree->on);
    EXPECT_EQ(colour->text, QStringLiteral("Green"));

    // Rendered at twice the point size; pageToImage takes the same size, so field rects scale with
    // it.
    const QSize size = document.pagePointSize(index).toSize() * 2;
    const QImage bare = PdfRenderQueue::renderPage(&document, index, size);
    const QImage filled = PdfRenderQueue::renderPage(&document, index, size, forms.get());
    const QTransform toImage = PdfFormPainter::pageToImage(*page, size);
    // Inset by 3 pixels to leave out the border, so dark pixels inside are the value's letters.
    const QRect nameBox = toImage.mapRect(name->rect).toAlignedRect().adjusted(3, 3, -3, -3);
    EXPECT_EQ(share(bare, nameBox, dark), 0);
    EXPECT_GT(share(filled, nameBox, dark), 0.03);
}
