/*
 * Builds the light and dark themes from shared metrics and common colours plus colours of their
 * own, then gives both the platform accent through withTint(). The current theme lives in a
 * function-local optional slot that current() fills from the desktop palette on its first read.
 * Widgets join theme tracking through applyStyleSheet() or applyTextColor(), which store the raw
 * sheet or the colour role as dynamic properties. setCurrent() walks all widgets, reapplies those
 * properties through restyle() and then emits appearanceChanged(). Style sheets are expanded by
 * replacing each "@name" with the CSS form of the matching colour role.
 */
#include "Theme.h"

#include "Application.h"

#include <QApplication>
#include <QMetaEnum>
#include <QPalette>
#include <QRegularExpression>
#include <QWidget>

#include <optional>

namespace platform {

namespace {

using C = Theme::Color;
using M = Theme::Metric;

// Applied by font() over the application font, so the family and the other attributes still come
// from QApplication::font().
struct FontStyle {
    int pixelSize;
    QFont::Weight weight;
};

FontStyle fontStyle(Theme::Font role)
{
    using F = Theme::Font;
    switch (role) {
    case F::NavigationTitle: return {17, QFont::DemiBold};
    case F::BarButton: return {15, QFont::Normal};
    case F::BackButton: return {16, QFont::Normal};
    case F::RowTitle: return {16, QFont::Normal};
    case F::RowDetail: return {12, QFont::Normal};
    case F::TileTitle: return {13, QFont::Normal};
    case F::TileDetail: return {11, QFont::Normal};
    case F::Footer: return {13, QFont::Normal};
    case F::TabTitle: return {11, QFont::Medium};
    case F::Segment: return {13, QFont::Normal};
    case F::AlertTitle: return {17, QFont::DemiBold};
    case F::SheetTitle: return {13, QFont::DemiBold};
    case F::AlertMessage: return {13, QFont::Normal};
    case F::AlertButton: return {17, QFont::Normal};
    case F::Accessory: return {20, QFont::Normal};
    case F::LockTitle: return {20, QFont::DemiBold};
    case F::LockDigits: return {26, QFont::Normal};
    case F::LockKey: return {26, QFont::Normal};
    case F::LockButton: return {15, QFont::Normal};
    case F::Caption: return {11, QFont::Normal};
    }
    // Reached only by a value that matches no case above, such as an int cast to Font; it gives 14
    // px at normal weight.
    return {14, QFont::Normal};
}

// light() and dark() both call this, so the two variants never differ in metrics.
void setMetrics(Theme &theme)
{
    theme.setMetric(M::NavigationBarHeight, 48);
    theme.setMetric(M::TabBarHeight, 56);
    theme.setMetric(M::RowImageSide, 40);
    theme.setMetric(M::RowInset, 16);
    theme.setMetric(M::RowEditingInset, 44);
    theme.setMetric(M::RowVerticalMargin, 6);
    theme.setMetric(M::TileImageSide, 64);
    theme.setMetric(M::CornerRadius, 14);
    // Below these the bars' items run into each other.
    theme.setMetric(M::MinimumPhoneWidth, 320);
    theme.setMetric(M::MinimumPhoneHeight, 480);
    theme.setMetric(M::MinimumPadWidth, 640);
    theme.setMetric(M::MinimumPadHeight, 480);
}

// The colours both variants share.
void setCommonColors(Theme &theme)
{
    // Alphas are on the 0 to 255 scale: Dimming's 90 is about 35% opaque black.
    theme.setColor(C::Dimming, QColor(0, 0, 0, 90));
    theme.setColor(C::PopoverDimming, QColor(0, 0, 0, 40));
    theme.setColor(C::OnTint, QColor(255, 255, 255));
    theme.setColor(C::LockBackground, QColor(40, 44, 52));
    theme.setColor(C::LockBackgroundEnd, QColor(18, 20, 24));
    theme.setColor(C::LockKey, QColor(255, 255, 255, 20));
    theme.setColor(C::LockKeyPressed, QColor(255, 255, 255, 89));
    theme.setColor(C::LockKeyBorder, QColor(255, 255, 255, 153));
    theme.setColor(C::Shadow, QColor(0, 0, 0, 70));
}

// The sheet property keeps the sheet with its "@role" tokens unexpanded, so restyle() can expand
// it again for each new theme; the text role property holds the Color as an int.
const char *const kSheetProperty = "platformThemeSheet";
const char *const kTextRoleProperty = "platformThemeTextRole";

void restyle(QWidget *widget, const Theme &theme)
{
    const QVariant sheet = widget->property(kSheetProperty);
    if (sheet.isValid())
        widget->setStyleSheet(theme.styleSheet(sheet.toString()));
    const QVariant role = widget->property(kTextRoleProperty);
    if (role.isValid()) {
        const QColor colour = theme.color(Theme::Color(role.toInt()));
        QPalette palette = widget->palette();
        // Only WindowText and ButtonText are compared; when both already match, the palette is
        // left alone and no palette change reaches the widget.
        if (palette.color(QPalette::WindowText) != colour || palette.color(QPalette::ButtonText) != colour) {
            palette.setColor(QPalette::WindowText, colour);
            palette.setColor(QPalette::ButtonText, colour);
            palette.setColor(QPalette::Text, colour);
            widget->setPalette(palette);
        }
    }
}

// Function-local static, created on the first call and empty until current() or setCurrent() fills
// it.
std::optional<Theme> &currentSlot()
{
    static std::optional<Theme> theme;
    return theme;
}

} // namespace

Theme Theme::light()
{
    // m_dark must be set before withPlatformTint(), because withTint() reads it to pick the
    // Selection alpha; the variant colours come after the common ones.
    Theme t;
    t.m_dark = false;
    setCommonColors(t);
    setMetrics(t);
    t.setColor(C::Background, QColor(255, 255, 255));
    t.setColor(C::SecondaryBackground, QColor(247, 247, 249));
    t.setColor(C::BarBackground, QColor(248, 248, 250));
    t.setColor(C::BarSeparator, QColor(216, 216, 220));
    t.setColor(C::Separator, QColor(226, 226, 230));
    t.setColor(C::PrimaryText, QColor(0, 0, 0));
    t.setColor(C::SecondaryText, QColor(60, 60, 67, 153));
    t.setColor(C::TertiaryText, QColor(142, 142, 147));
    t.setColor(C::PlaceholderText, QColor(170, 170, 170));
    t.setColor(C::Destructive, QColor(255, 59, 48));
    t.setColor(C::Warning, QColor(255, 149, 0));
    t.setColor(C::Highlight, QColor(128, 128, 128, 38));
    t.setColor(C::Disclosure, QColor(174, 174, 178));
    t.setColor(C::CardBackground, QColor(251, 251, 253));
    t.setColor(C::ControlTrack, QColor(228, 228, 233));
    t.setColor(C::ControlKnob, QColor(255, 255, 255));
    t.setColor(C::Frost, QColor(255, 255, 255, 80));
    return t.withPlatformTint();
}

Theme Theme::dark()
{
    Theme t;
    t.m_dark = true;
    setCommonColors(t);
    setMetrics(t);
    t.setColor(C::Background, QColor(0, 0, 0));
    t.setColor(C::SecondaryBackground, QColor(28, 28, 30));
    t.setColor(C::BarBackground, QColor(28, 28, 30));
    t.setColor(C::BarSeparator, QColor(58, 58, 60));
    t.setColor(C::Separator, QColor(56, 56, 58));
    t.setColor(C::PrimaryText, QColor(242, 242, 247));
    t.setColor(C::SecondaryText, QColor(235, 235, 245, 153));
    t.setColor(C::TertiaryText, QColor(152, 152, 157));
    t.setColor(C::PlaceholderText, QColor(118, 118, 122));
    t.setColor(C::Destructive, QColor(255, 69, 58));
    t.setColor(C::Warning, QColor(255, 159, 10));
    t.setColor(C::Highlight, QColor(128, 128, 128, 60));
    t.setColor(C::Disclosure, QColor(99, 99, 102));
    t.setColor(C::CardBackground, QColor(44, 44, 46));
    t.setColor(C::ControlTrack, QColor(58, 58, 60));
    t.setColor(C::ControlKnob, QColor(99, 99, 102));
    t.setColor(C::Frost, QColor(0, 0, 0, 70));
    return t.withPlatformTint();
}

Theme Theme::standard()
{
    // Window lightness below 128 picks dark: a window colour of (30,30,30) has lightness 30.
    // Without an application instance the light theme is used.
    const bool dark = qApp && QApplication::palette().color(QPalette::Window).lightness() < 128;
    return dark ? Theme::dark() : Theme::light();
}

const Theme &Theme::current()
{
    std::optional<Theme> &slot = currentSlot();
    // standard() runs only on this first read; a later change of the desktop palette does not
    // replace the stored theme.
    if (!slot)
        slot = standard();
    return *slot;
}

void Theme::setCurrent(const Theme &theme)
{
    std::optional<Theme> &slot = currentSlot();
    // An equal theme (same dark flag, translucency, colours and metrics) returns early, so neither
    // the widgets nor the signal are touched again.
    if (slot && *slot == theme)
        return;
    slot = theme;
    // Widgets styled through the theme follow it; the rest repaint on the signal.
    if (qApp) {
        const auto widgets = QApplication::allWidgets();
        for (QWidget *widget : widgets)
            if (widget->property(kSheetProperty).isValid() || widget->property(kTextRoleProperty).isValid())
                restyle(widget, theme);
    }
    // Emitted after the slot and the tracked widgets are updated, so receivers that read current()
    // get the new theme.
    Q_EMIT Application::shared().appearanceChanged();
}

Theme Theme::withTint(const QColor &tint) const
{
    Theme t = *this;
    for (Color role : {C::Tint, C::NavigationBarTint, C::ActionSheetTint, C::SwitchOnTint})
        t.setColor(role, tint);
    // Selection is the tint made translucent: tint (0,122,255) gives alpha 40 in light and 70 in
    // dark.
    QColor selection = tint;
    selection.setAlpha(m_dark ? 70 : 40);
    t.setColor(C::Selection, selection);
    return t;
}

Theme Theme::withPlatformTint() const
{
    // Switches are green until an application tints them.
    Theme t = withTint(Application::systemTintColor());
    // Must follow withTint(), which has just set SwitchOnTint to the system tint; this overwrites
    // it.
    t.setColor(C::SwitchOnTint, QColor(52, 199, 89));
    return t;
}

QFont Theme::font(Font role) const
{
    const FontStyle style = fontStyle(role);
    QFont f = QApplication::font();
    // A pixel size replaces any point size the application font had.
    f.setPixelSize(style.pixelSize);
    f.setWeight(style.weight);
    return f;
}

QString Theme::cssColor(const QColor &color)
{
    // Opaque colours give "#rrggbb"; others give rgba with alpha from 0 to 1 at three decimals,
    // e.g. QColor(60,60,67,153) gives "rgba(60,60,67,0.600)".
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

bool Theme::roleForName(const QString &name, Color *role)
{
    // Needed before key[0] below, which would index an empty string.
    if (name.isEmpty())
        return false;
    const QMetaEnum roles = QMetaEnum::fromType<Color>();
    QString key = name;
    // Only the first letter is raised to match the Q_ENUM keys: "primaryText" becomes
    // "PrimaryText", while "primarytext" becomes "Primarytext" and finds no role.
    key[0] = key[0].toUpper();
    bool ok = false;
    // Looked up in the Q_ENUM(Color) metadata; a null `role` just tests the name.
    const int value = roles.keyToValue(key.toLatin1().constData(), &ok);
    if (ok && role)
        *role = Color(value);
    return ok;
}

QString Theme::styleSheet(const QString &sheet) const
{
    // Compiled once for all calls; only letters are captured, so in "@tint2" the "2" stays as text
    // after the colour.
    static const QRegularExpression names(QStringLiteral("@([A-Za-z]+)"));
    QString out;
    out.reserve(sheet.size() + 32);
    qsizetype last = 0;
    for (auto it = names.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        Color role;
        // Copies the text between matches unchanged; an unknown name is put back whole, "@"
        // included, through captured(0).
        out += QStringView(sheet).mid(last, m.capturedStart() - last);
        out += roleForName(m.captured(1), &role) ? cssColor(color(role)) : m.captured(0);
        last = m.capturedEnd();
    }
    // Appends the tail after the last match; with no match at all the output equals the input.
    out += QStringView(sheet).mid(last);
    return out;
}

void Theme::applyStyleSheet(QWidget *widget, const QString &sheet)
{
    // Returns early only for the same non-empty sheet. An empty sheet is still stored as a valid
    // property, so the widget stays tracked and restyle() sets an empty sheet.
    if (widget->property(kSheetProperty).toString() == sheet && !sheet.isEmpty())
        return;
    widget->setProperty(kSheetProperty, sheet);
    restyle(widget, current());
}

void Theme::applyTextColor(QWidget *widget, Color role)
{
    // The property is rewritten only for a new role, but restyle() runs on every call, so calling
    // again reapplies the current theme's colour.
    if (widget->property(kTextRoleProperty) != QVariant(int(role)))
        widget->setProperty(kTextRoleProperty, int(role));
    restyle(widget, current());
}

bool Theme::operator==(const Theme &other) const
{
    return m_dark == other.m_dark && m_translucentBars == other.m_translucentBars && m_colors == other.m_colors &&
        m_metrics == other.m_metrics;
}

} // namespace platform
