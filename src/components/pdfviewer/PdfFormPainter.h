#pragma once

#include <QSize>
#include <QTransform>

class QPainter;
struct PdfFormField;
struct PdfPageForm;

/*
 * Draws the fields of a page over the page's image, from their values: a
 * text field's text in the form's font size, colour and alignment (letter by
 * letter in the cells of a comb field, dots for a password), a check box's
 * or radio button's mark, a combo box's choice, a list box's choices with
 * the chosen ones marked, a button's caption; each on its background and in
 * its border where the form gives them. Safe on any thread (it only paints).
 */
class PdfFormPainter {
public:
    // Paints `form` onto a page image of `imageSize` pixels (the whole page,
    // turned as the page is shown).
    static void paint(QPainter &painter, const PdfPageForm &form, QSize imageSize);
    // From the page's user space (points, y upwards) to the image's pixels.
    static QTransform pageToImage(const PdfPageForm &form, QSize imageSize);

private:
    // `field` in its own frame: (0, 0) is its top left, one unit a point.
    static void paintField(QPainter &painter, const PdfFormField &field);
};
