#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <memory>

// One widget of a form field, as it is to be drawn: where it sits on its
// page and what it shows.
struct PdfFormField {
    enum class Kind {
        Text,
        CheckBox,
        RadioButton,
        ComboBox,
        ListBox,
        PushButton
    };
    Kind kind = Kind::Text;
    QString name;        // the field's full name
    QRectF rect;         // in the page's user space: points, y upwards
    QString text;        // what a text field or combo box holds; a button's caption
    QStringList options; // a list box's choices (bounded)
    QStringList chosen;  // a list box's chosen options
    bool on = false;     // a check box or radio button that is on
    QChar mark;          // its mark in the form's symbol font: '4' check, '8' cross, 'l' dot, ...
    bool multiline = false;
    bool password = false;
    bool comb = false; // one letter per cell, maxLength cells
    int maxLength = 0;
    int alignment = 0;  // 0 left, 1 centred, 2 right
    qreal fontSize = 0; // 0: as large as the field allows
    QString fontName;   // the font the form names (Helv, Cour, TiRo, ...)
    QColor textColor = Qt::black;
    QColor background; // invalid: none
    QColor border;     // invalid: none
    qreal borderWidth = 1;
};

// The fields on one page, with the box the page is shown by.
struct PdfPageForm {
    QRectF box;       // the visible box (crop box) in user space
    int rotation = 0; // the page's turn: 0, 90, 180 or 270 degrees clockwise
    QList<PdfFormField> fields;
};

/*
 * The filled-in form of a PDF document: every visible field widget with its
 * value, page by page. The PDF engine draws no form fields at all (with or
 * without an appearance of their own), so the viewer draws them from these
 * (see PdfFormPainter).
 *
 * Read with a PDF library of its own (qpdf), which also takes damaged and
 * protected files; a file it cannot read, or whose page count differs from
 * the engine's (the two would put fields on different pages), gives no
 * fields, and the pages show as the engine draws them. What is read from the
 * file is bounded: the number of fields, the length of a value, the choices
 * of a list.
 */
class PdfFormFields {
public:
    static constexpr int MaximumFields = 20000;
    static constexpr int MaximumTextLength = 4000;
    static constexpr int MaximumOptions = 200;

    // Reads the fields of the file at `path`, opened with `password` when it
    // has one; `pageCount` is the number of pages the engine found. Reads the
    // whole page tree and every field: call it on a worker. Never throws.
    static std::shared_ptr<const PdfFormFields> read(const QString &path, const QString &password, int pageCount);

    bool isEmpty() const { return m_count == 0; }
    int fieldCount() const { return m_count; }
    // The fields of page `page` (0-based), or none.
    const PdfPageForm *page(int page) const;

private:
    QHash<int, PdfPageForm> m_pages;
    int m_count = 0;
};
