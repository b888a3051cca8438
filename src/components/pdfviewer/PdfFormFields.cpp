/*
 * Reads a PDF's interactive form with qpdf and turns each visible widget into a PdfFormField,
 * grouped by page. read opens the file, gives up unless the form exists and the page count matches
 * the engine's, then works out each page's visible box and rotation before handing each widget to
 * readWidget. readWidget takes the rectangle, name, look and value from the widget and its field,
 * using the small helpers above it for rectangles, colours, the default appearance string and the
 * "on" state. The field total is capped at MaximumFields, and any exception from the library
 * yields an empty result.
 */
#include "PdfFormFields.h"

#include <QFile>
#include <QRegularExpression>

// qpdf's own shared pointer type is not used here.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Constants.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

constexpr double kMaximumCoordinate = 1.0e6; // points: far beyond any page

QString fromUtf8(const std::string &text)
{
    // Decodes at most four bytes per allowed character, enough for MaximumTextLength characters
    // even when each needs four bytes, so a huge string is never fully converted before left()
    // cuts it.
    return QString::fromUtf8(text.data(), qsizetype(std::min<size_t>(text.size(), 4 * PdfFormFields::MaximumTextLength)))
        .left(PdfFormFields::MaximumTextLength);
}

// Rejects NaN, infinities and coordinates a million points or more away, so later geometry and
// transforms stay bounded.
bool sane(double v) { return std::isfinite(v) && std::fabs(v) < kMaximumCoordinate; }

// A rectangle array ([llx lly urx ury], in any corner order); empty when it is none.
QRectF rectOf(QPDFObjectHandle array)
{
    if (!array.isRectangle())
        return {};
    const QPDFObjectHandle::Rectangle r = array.getArrayAsRectangle();
    if (!sane(r.llx) || !sane(r.lly) || !sane(r.urx) || !sane(r.ury))
        return {};
    // normalized() makes width and height positive whatever corner order the file uses: [100 200
    // 50 20] becomes x 50..100, y 20..200.
    return QRectF(QPointF(r.llx, r.lly), QPointF(r.urx, r.ury)).normalized();
}

// A colour array of a widget's appearance characteristics: none (no
// entries), grey, RGB or CMYK, each component 0..1.
QColor colourOf(QPDFObjectHandle array)
{
    if (!array.isArray())
        return {};
    QList<double> c;
    // Only the first four items count, so a five-item array is read as CMYK. Any non-number, or a
    // count of 0 or 2, gives an invalid colour, which means "none".
    for (int i = 0, n = std::min(array.getArrayNItems(), 4); i < n; ++i) {
        QPDFObjectHandle item = array.getArrayItem(i);
        if (!item.isNumber())
            return {};
        c << std::clamp(item.getNumericValue(), 0.0, 1.0);
    }
    switch (c.size()) {
    case 1: return QColor::fromRgbF(float(c[0]), float(c[0]), float(c[0]));
    case 3: return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]));
    case 4: return QColor::fromCmykF(float(c[0]), float(c[1]), float(c[2]), float(c[3]));
    default: return {};
    }
}

// The font, size and colour of a default appearance string ("/Helv 12 Tf 0 g").
void applyDefaultAppearance(const std::string &da, PdfFormField &field)
{
    // At most 1000 bytes are tokenised. The `number` lambda returns -1 for an index out of range,
    // a non-number or a non-finite value, and each operator treats -1 as missing.
    const QStringList tokens = QString::fromLatin1(da.data(), qsizetype(std::min<size_t>(da.size(), 1000)))
                                   .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    const auto number = [&tokens](int i) {
        bool ok = false;
        const double v = i >= 0 && i < tokens.size() ? tokens[i].toDouble(&ok) : 0;
        return ok && std::isfinite(v) ? v : -1.0;
    };
    for (int i = 0; i < tokens.size(); ++i) {
        const QString &op = tokens[i];
        // "/Helv 12 Tf" gives fontName "Helv" and fontSize 12. A size below 0 or of 1000 or more
        // becomes 0, meaning automatic. A later operator overrides an earlier one.
        if (op == QLatin1String("Tf") && i >= 2) {
            const double size = number(i - 1);
            field.fontSize = size >= 0 && size < 1000 ? size : 0;
            field.fontName = tokens[i - 2].mid(1).left(64);
        } else if (op == QLatin1String("g") && i >= 1 && number(i - 1) >= 0) {
            const float v = float(std::clamp(number(i - 1), 0.0, 1.0));
            field.textColor = QColor::fromRgbF(v, v, v);
        } else if (op == QLatin1String("rg") && i >= 3 && number(i - 3) >= 0 && number(i - 2) >= 0 && number(i - 1) >= 0) {
            field.textColor = QColor::fromRgbF(float(std::min(number(i - 3), 1.0)), float(std::min(number(i - 2), 1.0)),
                                               float(std::min(number(i - 1), 1.0)));
        } else if (op == QLatin1String("k") && i >= 4) {
            QList<float> c;
            for (int k = i - 4; k < i; ++k)
                c << float(std::clamp(number(k), 0.0, 1.0));
            field.textColor = QColor::fromCmykF(c[0], c[1], c[2], c[3]);
        }
    }
}

// The names of a widget's "on" appearances (every normal appearance but /Off).
std::string onStateOf(QPDFAnnotationObjectHelper &widget)
{
    QPDFObjectHandle normal = widget.getAppearanceDictionary().getKey("/N");
    if (!normal.isDictionary())
        return {};
    // Returns the first key other than /Off, or an empty string when the normal appearance has no
    // other entry.
    for (const std::string &key : normal.getKeys())
        if (key != "/Off")
            return key;
    return {};
}

void readWidget(QPDFAcroFormDocumentHelper &form, QPDFAnnotationObjectHelper &widget, PdfPageForm &page)
{
    const int annotationFlags = widget.getFlags();
    // Hidden and no-view widgets are skipped, as are widgets with no field or with no usable
    // rectangle.
    if (annotationFlags & (an_hidden | an_no_view))
        return;
    QPDFFormFieldObjectHelper field = form.getFieldForAnnotation(widget);
    if (field.isNull())
        return;
    PdfFormField out;
    out.rect = rectOf(widget.getObjectHandle().getKey("/Rect"));
    if (out.rect.isEmpty())
        return;
    out.name = fromUtf8(field.getFullyQualifiedName());
    const int flags = field.getFlags();
    applyDefaultAppearance(field.getDefaultAppearance(), out);
    const int quadding = field.getQuadding();
    // A quadding outside 0..2 falls back to 0, which is left-aligned.
    out.alignment = quadding >= 0 && quadding <= 2 ? quadding : 0;
    QPDFObjectHandle characteristics = widget.getObjectHandle().getKey("/MK");
    if (characteristics.isDictionary()) {
        out.background = colourOf(characteristics.getKey("/BG"));
        out.border = colourOf(characteristics.getKey("/BC"));
        QPDFObjectHandle caption = characteristics.getKey("/CA");
        if (caption.isString())
            out.text = fromUtf8(caption.getUTF8Value());
    }
    QPDFObjectHandle style = widget.getObjectHandle().getKey("/BS");
    if (style.isDictionary() && style.getKey("/W").isNumber())
        out.borderWidth = std::clamp(style.getKey("/W").getNumericValue(), 0.0, 12.0);

    if (field.isCheckbox() || field.isRadioButton()) {
        out.kind = field.isCheckbox() ? PdfFormField::Kind::CheckBox : PdfFormField::Kind::RadioButton;
        // When there is no caption, the mark defaults to the check mark for a check box and the
        // dot for a radio button, using the header's mark codes.
        out.mark = !out.text.isEmpty() ? out.text.at(0) : QChar(field.isCheckbox() ? '4' : 'l');
        out.text.clear();
        const std::string state = widget.getAppearanceState();
        if (!state.empty()) {
            // An explicit appearance state decides alone: anything other than /Off is on.
            out.on = state != "/Off";
        } else {
            // No state of its own: on when the field's value names this
            // widget's "on" appearance (or any value but Off, for a lone box).
            QPDFObjectHandle value = field.getValue();
            const std::string name = value.isName() ? value.getName() : std::string();
            const std::string onState = onStateOf(widget);
            out.on = !name.empty() && name != "/Off" && (onState.empty() ? out.kind == PdfFormField::Kind::CheckBox
                                                                         : name == onState);
        }
    } else if (field.isPushbutton()) {
        out.kind = PdfFormField::Kind::PushButton;
    } else if (field.isText()) {
        out.kind = PdfFormField::Kind::Text;
        out.text = fromUtf8(field.getValueAsString());
        out.multiline = flags & ff_tx_multiline;
        out.password = flags & ff_tx_password;
        QPDFObjectHandle maxLength = field.getInheritableFieldValue("/MaxLen");
        if (maxLength.isInteger())
            out.maxLength = int(std::clamp<long long>(maxLength.getIntValue(), 0, PdfFormFields::MaximumTextLength));
        // Comb needs maxLength > 0 because the painter divides the field's width by maxLength to
        // size each cell.
        out.comb = (flags & ff_tx_comb) && out.maxLength > 0 && !out.multiline && !out.password;
    } else if (field.isChoice()) {
        QPDFObjectHandle value = field.getValue();
        if (value.isArray()) {
            // A multi-select value is an array, a single selection a string. Non-string items are
            // skipped, and at most MaximumOptions are read.
            for (int i = 0, n = std::min(value.getArrayNItems(), PdfFormFields::MaximumOptions); i < n; ++i)
                if (value.getArrayItem(i).isString())
                    out.chosen << fromUtf8(value.getArrayItem(i).getUTF8Value());
        } else if (value.isString()) {
            out.chosen << fromUtf8(value.getUTF8Value());
        }
        if (flags & ff_ch_combo) {
            out.kind = PdfFormField::Kind::ComboBox;
            // A combo box shows its first chosen value; value(0) gives an empty string when
            // nothing is chosen.
            out.text = out.chosen.value(0);
        } else {
            out.kind = PdfFormField::Kind::ListBox;
            out.text.clear();
            // Only list boxes keep the option list; a combo box shows just its current text.
            const std::vector<std::string> choices = field.getChoices();
            for (size_t i = 0; i < choices.size() && i < size_t(PdfFormFields::MaximumOptions); ++i)
                out.options << fromUtf8(choices[i]);
        }
    } else {
        return; // a signature, or a type no form defines: nothing to draw
    }
    page.fields << out;
}

} // namespace

std::shared_ptr<const PdfFormFields> PdfFormFields::read(const QString &path, const QString &password, int pageCount)
{
    auto forms = std::make_shared<PdfFormFields>();
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(true);
        const QByteArray file = QFile::encodeName(path);
        const QByteArray secret = password.toUtf8();
        // An empty password passes nullptr, so the file is opened as if it had none.
        pdf.processFile(file.constData(), secret.isEmpty() ? nullptr : secret.constData());
        QPDFAcroFormDocumentHelper form(pdf);
        if (!form.hasAcroForm())
            return forms;
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        // If the two page counts differ, fields would land on the wrong pages, so none are
        // returned.
        if (int(pages.size()) != pageCount)
            return forms;
        // Stops walking pages once the cap is reached.
        for (int index = 0; index < int(pages.size()) && forms->m_count < MaximumFields; ++index) {
            std::vector<QPDFAnnotationObjectHelper> widgets = form.getWidgetAnnotationsForPage(pages[size_t(index)]);
            if (widgets.empty())
                continue;
            PdfPageForm page;
            const QRectF media = rectOf(pages[size_t(index)].getMediaBox());
            const QRectF crop = rectOf(pages[size_t(index)].getCropBox());
            // The shown box is the crop box clipped to the media box. Either one is used alone
            // when the other is empty, and a fixed default is used when both are empty.
            page.box = crop.isEmpty() ? media : (media.isEmpty() ? crop : crop.intersected(media));
            if (page.box.isEmpty())
                page.box = QRectF(0, 0, 612, 792);
            QPDFObjectHandle rotate = pages[size_t(index)].getAttribute("/Rotate", false);
            if (rotate.isInteger())
                page.rotation = int(((rotate.getIntValue() % 360) + 360) % 360) / 90 * 90;
            for (QPDFAnnotationObjectHelper &widget : widgets) {
                // Counts fields already taken on this page too, so the total never passes
                // MaximumFields.
                if (forms->m_count + page.fields.size() >= MaximumFields)
                    break;
                readWidget(form, widget, page);
            }
            if (!page.fields.isEmpty()) {
                forms->m_count += int(page.fields.size());
                // Only pages that have fields are stored, keyed by their 0-based index.
                forms->m_pages.insert(index, std::move(page));
            }
        }
    } catch (const std::exception &) {
        // A file the library cannot read: its pages show without fields.
        return std::make_shared<PdfFormFields>();
    }
    return forms;
}

const PdfPageForm *PdfFormFields::page(int page) const
{
    const auto it = m_pages.constFind(page);
    // The pointer refers into m_pages and stays valid while this object lives; read hands the
    // object out as const, so m_pages does not change.
    return it == m_pages.constEnd() ? nullptr : &it.value();
}
