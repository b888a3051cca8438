#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QObject>
#include <QString>

class QWidget;

namespace platform {

/*
 * The look of the screens: colours, fonts and metrics by role. Every widget
 * of the toolkit paints with the current theme, and screens built on it take
 * their colours from it too, either by role (color()) or through a style
 * sheet whose colours are role names (styleSheet()). No screen writes a
 * colour of its own.
 *
 * The toolkit brings a light and a dark theme (standard() picks by the
 * desktop's palette); an application makes its own from one of them, e.g.
 * withTint() for another accent colour, and makes it current. Changing the
 * current theme emits Application::appearanceChanged(); widgets on screen
 * repaint or restyle themselves then.
 */
class Theme {
    Q_GADGET
public:
    enum class Color {
        Tint,                // accent: buttons, glyphs, checked items
        NavigationBarTint,   // bar buttons and the back button
        ActionSheetTint,     // buttons of alerts and action sheets
        SwitchOnTint,        // track of a switch that is on
        Background,          // screens and lists
        SecondaryBackground, // side panels, cards behind lists
        BarBackground,       // navigation and tab bars
        BarSeparator,        // the line between a bar and the content
        Separator,           // lines between rows
        PrimaryText,
        SecondaryText,     // details, footers
        TertiaryText,      // faint tails and hints
        PlaceholderText,   // inactive tab items, empty-screen glyphs
        Destructive,       // delete buttons, errors
        Warning,           // transfers in progress, attention
        Selection,         // a selected row (translucent tint)
        Highlight,         // a row or button while it is pressed
        Disclosure,        // the chevron and the empty selection circle
        Dimming,           // backdrop behind sheets and alerts
        PopoverDimming,    // lighter backdrop behind popovers
        CardBackground,    // alerts and action sheets
        ControlTrack,      // segmented control and switch (off) track
        ControlKnob,       // selected segment, switch knob
        OnTint,            // text and glyphs on a tinted surface
        Frost,             // the wash over a blurred backdrop
        LockBackground,    // the passcode screen, top of its gradient
        LockBackgroundEnd, // ... and bottom
        LockKey,           // keys of the passcode pad
        LockKeyPressed,
        LockKeyBorder,
        Shadow,
    };
    Q_ENUM(Color)
    enum class Font {
        NavigationTitle,
        BarButton,
        BackButton,
        RowTitle,
        RowDetail,
        TileTitle,
        TileDetail,
        Footer,
        TabTitle,
        Segment,
        AlertTitle,
        SheetTitle,
        AlertMessage,
        AlertButton,
        Accessory,
        LockTitle,
        LockDigits,
        LockKey,
        LockButton,
        Caption,
    };
    enum class Metric {
        NavigationBarHeight,
        TabBarHeight,
        RowImageSide,    // the image box of a list row
        RowInset,        // left margin of a row's content and of its separator
        RowEditingInset, // ... while the selection circle shows
        RowVerticalMargin,
        TileImageSide,
        CornerRadius,      // alerts and sheets
        MinimumPhoneWidth, // the smallest window the idioms still lay out
        MinimumPhoneHeight,
        MinimumPadWidth,
        MinimumPadHeight,
    };

    static Theme light();
    static Theme dark();
    // light() or dark(), as the desktop's palette is.
    static Theme standard();

    // The current theme; standard() until one is set.
    static const Theme &current();
    static void setCurrent(const Theme &theme);

    bool isDark() const { return m_dark; }
    // The accent colour in every place that takes it: the tint, the bars',
    // the sheets' and the switches'.
    Theme withTint(const QColor &tint) const;

    QColor color(Color role) const { return m_colors.value(role); }
    void setColor(Color role, const QColor &color) { m_colors.insert(role, color); }
    QFont font(Font role) const;
    int metric(Metric role) const { return m_metrics.value(role); }
    void setMetric(Metric role, int value) { m_metrics.insert(role, value); }
    bool barsTranslucent() const { return m_translucentBars; }
    void setBarsTranslucent(bool on) { m_translucentBars = on; }

    // A style sheet with colours by role: every "@role" (the role's name
    // with a lower-case first letter, e.g. "@primaryText", "@tint") becomes
    // the colour of that role. An unknown name is left as it is.
    QString styleSheet(const QString &sheet) const;
    // The style sheet form of a colour ("#rrggbb" or "rgba(...)").
    static QString cssColor(const QColor &color);
    // The role of a name as styleSheet() reads it, or false.
    static bool roleForName(const QString &name, Color *role);

    // Keep `widget` styled by the current theme: the sheet (with "@role"
    // colours) or the text colour of a role is applied now and again at
    // every change of the current theme.
    static void applyStyleSheet(QWidget *widget, const QString &sheet);
    static void applyTextColor(QWidget *widget, Color role);

    bool operator==(const Theme &other) const;

private:
    Theme() = default;
    Theme withPlatformTint() const;

    bool m_dark = false;
    bool m_translucentBars = false;
    QHash<Color, QColor> m_colors;
    QHash<Metric, int> m_metrics;
};

} // namespace platform
