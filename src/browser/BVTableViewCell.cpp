#include "BVTableViewCell.h"

#include "platform/ui/Application.h"
#include "platform/ui/Cell.h"
#include "platform/ui/IconFont.h"

#include <QLabel>
#include <QLayout>

QColor colourForTone(CellTone tone, bool listDetail)
{
    const bool dark = platform::Application::shared().isDark();
    switch (tone) {
    case CellTone::Normal:
        if (listDetail)
            return dark ? QColor(235, 235, 245, 153) : QColor(60, 60, 67, 153);
        return dark ? QColor(242, 242, 247) : QColor(0, 0, 0);
    case CellTone::LightGrey:
        return QColor(170, 170, 170);
    case CellTone::Grey:
        return QColor(142, 142, 147);
    case CellTone::Orange:
        return QColor(255, 149, 0);
    case CellTone::Red:
        return QColor(255, 59, 48);
    }
    return {};
}

namespace {

// Text colours go through the palette: style sheets are costly to apply to
// the thousands of labels of a large folder.
void setTextColour(QLabel *label, const QColor &colour)
{
    if (!label->styleSheet().isEmpty())
        label->setStyleSheet(QString());
    QPalette palette = label->palette();
    if (palette.color(QPalette::WindowText) == colour)
        return;
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

QLabel *taggedLabel(platform::Cell *cell, int tag)
{
    if (auto *label = qobject_cast<QLabel *>(cell->viewWithTag(tag)))
        return label;
    auto *label = new QLabel;
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    cell->addTaggedSubview(tag, label);
    return label;
}

QPixmap glyphImage(char32_t glyph)
{
    return platform::IconFont::image(glyph, 18, platform::Application::shared().tintColor(), QSize(18, 18));
}

} // namespace

void BVTableViewCell::configure(platform::Cell *cell, const ListCellContent &content, const QImage &image)
{
    cell->setMinimumHeight(44);
    if (content.titleTailStart >= 0) {
        // " in <container>" in light grey, 12 points.
        cell->titleLabel()->setTextFormat(Qt::RichText);
        cell->setTitle(content.title.left(content.titleTailStart).toHtmlEscaped() +
                       QStringLiteral("<span style=\"color:#aaaaaa;font-size:12px;\">%1</span>")
                           .arg(content.title.mid(content.titleTailStart).toHtmlEscaped()));
    } else {
        cell->titleLabel()->setTextFormat(Qt::PlainText);
        cell->setTitle(content.title);
    }
    setTextColour(cell->titleLabel(), colourForTone(content.titleTone == CellTone::Grey ? CellTone::Grey : CellTone::Normal,
                                                    false));
    cell->setDetail(content.detail);
    cell->detailLabel()->setWordWrap(true);
    setTextColour(cell->detailLabel(), colourForTone(content.detailTone, true));
    QLabel *glyph = taggedLabel(cell, AccessoryGlyphTag);
    glyph->setFixedSize(18, 18);
    glyph->setPixmap(content.accessoryGlyph ? glyphImage(content.accessoryGlyph) : QPixmap());
    glyph->setVisible(content.accessoryGlyph != 0);
    cell->setAccessory(content.disclosureIndicator ? platform::Cell::Accessory::DisclosureIndicator
                                                   : platform::Cell::Accessory::None);
    cell->setImage(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

void BVCollectionViewCell::configure(platform::Cell *cell, const GridCellContent &content, const QImage &image,
                                     bool smallDevice)
{
    if (QLayout *layout = cell->layout()) {
        layout->setContentsMargins(4, 6, 4, 4);
        layout->setSpacing(2);
    }
    const int side = smallDevice ? 60 : 72;
    cell->imageView()->setFixedSize(side, side);
    cell->titleLabel()->setMaximumHeight(32);
    cell->setTitle(content.name);
    setTextColour(cell->titleLabel(), colourForTone(content.nameTone, false));
    QLabel *first = taggedLabel(cell, FirstDetailTag);
    QLabel *second = taggedLabel(cell, SecondDetailTag);
    for (QLabel *label : {first, second}) {
        label->setAlignment(Qt::AlignHCenter);
        QFont f = label->font();
        f.setPixelSize(11);
        label->setFont(f);
    }
    first->setText(content.label101);
    setTextColour(first, colourForTone(content.label101Tone, false));
    second->setText(content.label102);
    setTextColour(second, colourForTone(content.label102Tone, false));
    second->setVisible(!content.label102.isEmpty());
    QLabel *state = taggedLabel(cell, StateGlyphTag);
    state->setAlignment(Qt::AlignHCenter);
    state->setPixmap(content.stateGlyph ? glyphImage(content.stateGlyph) : QPixmap());
    state->setVisible(content.stateGlyph != 0);
    cell->setImage(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}
