/*
 * Puts a browser entry's content into a platform cell, either as a list row or as a grid tile,
 * with roleForTone picking each text's theme role. Extra labels are found by tag and created only
 * when missing, so a reused cell updates the same labels. Glyphs and images are set or cleared
 * each time, so none stays from an earlier entry.
 */
#include "BVTableViewCell.h"

#include "platform/ui/Application.h"
#include "platform/ui/Cell.h"
#include "platform/ui/IconFont.h"

#include <QLabel>
#include <QLayout>

platform::Theme::Color roleForTone(CellTone tone, bool listDetail)
{
    using Role = platform::Theme::Color;
    switch (tone) {
    // Only a list row's detail in the normal tone is secondary text.
    case CellTone::Normal: return listDetail ? Role::SecondaryText : Role::PrimaryText;
    case CellTone::LightGrey: return Role::PlaceholderText;
    case CellTone::Grey: return Role::TertiaryText;
    case CellTone::Orange: return Role::Warning;
    case CellTone::Red: return Role::Destructive;
    }
    // This is reached only for a value outside the listed tones.
    return Role::PrimaryText;
}

QColor colourForTone(CellTone tone, bool listDetail)
{
    return platform::Theme::current().color(roleForTone(tone, listDetail));
}

namespace {

QLabel *taggedLabel(platform::Cell *cell, int tag)
{
    if (auto *label = qobject_cast<QLabel *>(cell->viewWithTag(tag)))
        return label;
    auto *label = new QLabel;
    // Clicks pass through to the cell.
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
    // " in <container>" after the name, smaller and in light grey.
    if (content.titleTailStart >= 0) {
        cell->setTitle(content.title.left(content.titleTailStart));
        cell->setTitleTail(content.title.mid(content.titleTailStart));
    } else {
        cell->setTitle(content.title);
        cell->setTitleTail(QString());
    }
    // The title keeps only the grey tone; every other tone shows as normal.
    cell->setTitleColorRole(
        roleForTone(content.titleTone == CellTone::Grey ? CellTone::Grey : CellTone::Normal, false));
    // Room for the document state under the size and date, in every row.
    cell->setDetailLineCount(2);
    cell->setDetail(content.detail);
    cell->setDetailColorRole(roleForTone(content.detailTone, true));
    QLabel *glyph = taggedLabel(cell, AccessoryGlyphTag);
    glyph->setFixedSize(18, 18);
    // A zero glyph clears the pixmap and hides the label.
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
        // The margins are 4 px at the sides and bottom and 6 px at the top, with 2 px between
        // items.
        layout->setContentsMargins(4, 6, 4, 4);
        layout->setSpacing(2);
    }
    // The image is 60 px square on a small device and 72 px otherwise.
    const int side = smallDevice ? 60 : 72;
    cell->imageView()->setFixedSize(side, side);
    cell->setTitle(content.name);
    cell->setTitleColorRole(roleForTone(content.nameTone, false));
    QLabel *first = taggedLabel(cell, FirstDetailTag);
    QLabel *second = taggedLabel(cell, SecondDetailTag);
    for (QLabel *label : {first, second}) {
        label->setAlignment(Qt::AlignHCenter);
        label->setFont(platform::Theme::current().font(platform::Theme::Font::TileDetail));
    }
    first->setText(content.label101);
    platform::Theme::applyTextColor(first, roleForTone(content.label101Tone, false));
    second->setText(content.label102);
    platform::Theme::applyTextColor(second, roleForTone(content.label102Tone, false));
    // An empty second detail is hidden.
    second->setVisible(!content.label102.isEmpty());
    QLabel *state = taggedLabel(cell, StateGlyphTag);
    state->setAlignment(Qt::AlignHCenter);
    state->setPixmap(content.stateGlyph ? glyphImage(content.stateGlyph) : QPixmap());
    state->setVisible(content.stateGlyph != 0);
    // A null image clears the one shown before.
    cell->setImage(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}
