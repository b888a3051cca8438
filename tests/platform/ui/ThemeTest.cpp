/*
 * Checks the colour theme in three ways: how a theme turns role names written as @name in a style
 * sheet into colour text, how widgets already on screen take up a new current theme, and how the
 * window's minimum size follows the device idiom. Colours on screen are judged by grabbing pixels
 * and taking the most common opaque one. The fixture puts the standard theme back after each test,
 * because Theme::setCurrent changes state that outlives a test.
 */
#include "UiTestSupport.h"

#include "platform/foundation/Device.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Cell.h"
#include "platform/ui/IconFont.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Theme.h"

#include <QAbstractButton>
#include <QLabel>

using namespace platform;

namespace {

// The accent used as tint; its hex form #ff9500 is what the first style-sheet case expects for
// @tint.
const QColor kOrange(255, 149, 0);

class ThemeTest : public ScreenTest {
protected:
    void TearDown() override
    {
        // Restored so that later tests do not inherit a theme set here.
        Theme::setCurrent(Theme::standard());
        ScreenTest::TearDown();
    }
};

// The colour most of a widget's opaque pixels have.
QColor dominantColour(const QImage &image)
{
    // Only fully opaque pixels are counted, so antialiased edges and a transparent background do
    // not vote.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            if (qAlpha(px) == 255)
                ++counts[px];
        }
    QRgb best = 0;
    int most = -1;
    // A strict greater-than keeps the first maximum met in hash order, which is unspecified, so a
    // tie has no set winner. An image with no opaque pixel gives black.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            best = it.key(), most = it.value();
    return QColor::fromRgb(best);
}

} // namespace

TEST_F(ThemeTest, StyleSheetsTakeColoursByRole)
{
    Theme theme = Theme::light().withTint(kOrange);
    // Alpha 51 of 255 is 0.2, which the translucent case expects written as rgba(10,20,30,0.200).
    theme.setColor(Theme::Color::Selection, QColor(10, 20, 30, 51));
    struct Case {
        const char *name;
        QString sheet;
        QString expected;
    };
    const Case cases[] = {
        {"opaque role", "color:@tint;", "color:#ff9500;"},
        {"translucent role", "background:@selection", "background:rgba(10,20,30,0.200)"},
        {"two roles and a selector", "QPushButton{color:@destructive;border-top:1px solid @separator;}",
         "QPushButton{color:#ff3b30;border-top:1px solid #e2e2e6;}"},
        {"unknown names are left alone", "color:@notARole;", "color:@notARole;"},
        {"no roles", "border:none;", "border:none;"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(theme.styleSheet(c.sheet), c.expected) << c.name;
    // Every tint takes the accent; the light and dark themes differ.
    for (Theme::Color role : {Theme::Color::Tint, Theme::Color::NavigationBarTint, Theme::Color::ActionSheetTint,
                              Theme::Color::SwitchOnTint})
        EXPECT_EQ(theme.color(role), kOrange);
    EXPECT_NE(Theme::light().color(Theme::Color::PrimaryText), Theme::dark().color(Theme::Color::PrimaryText));
    EXPECT_FALSE(Theme::light().isDark());
    EXPECT_TRUE(Theme::dark().isDark());
}

TEST_F(ThemeTest, WidgetsOnScreenFollowAThemeChange)
{
    Theme::setCurrent(Theme::light());
    auto *root = new RecordingScreen(QStringLiteral("Root"));
    auto *nav = new NavigationController(root);
    auto *second = new RecordingScreen(QStringLiteral("Second"));
    QPixmap glyph(16, 16);
    glyph.fill(Qt::black);
    second->navigationItem()->setRightBarButtonItems({new BarButtonItem(glyph, {}, second)});
    showRoot(nav);
    nav->pushViewController(second, false);

    auto *styled = new QLabel(QStringLiteral("styled"), nav->view());
    Theme::applyStyleSheet(styled, QStringLiteral("QLabel{color:@tint;}"));
    auto *palette = new QLabel(QStringLiteral("palette"), nav->view());
    Theme::applyTextColor(palette, Theme::Color::Destructive);
    Switch toggle(nav->view());
    toggle.setOn(true);
    toggle.show();

    // Run once per theme: the back button's sheet, the bar button icon, the @tint label, the
    // palette label and the switch track must all show the new colours.
    auto check = [&](const QColor &tint, const QColor &destructive) {
        QAbstractButton *back = nav->navigationBar()->backButton();
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->styleSheet().contains(tint.name())) << back->styleSheet().toStdString();
        QAbstractButton *bar = nav->navigationBar()->rightButtons().value(0);
        ASSERT_TRUE(bar);
        // The bar image is drawn in the bar's tint, whatever colour it came in.
        const QImage icon = bar->icon().pixmap(16, 16).toImage();
        EXPECT_EQ(dominantColour(icon), tint);
        EXPECT_TRUE(styled->styleSheet().contains(tint.name()));
        EXPECT_EQ(palette->palette().color(QPalette::WindowText), destructive);
        EXPECT_EQ(dominantColour(toggle.grab().toImage()), tint) << "the switch's track is the tint when on";
    };
    Theme orange = Theme::light().withTint(kOrange);
    orange.setColor(Theme::Color::Destructive, QColor(200, 0, 0));
    Theme blue = Theme::light().withTint(QColor(0, 122, 255));
    blue.setColor(Theme::Color::SwitchOnTint, QColor(0, 122, 255));
    // Processing events after each switch lets the change reach the shown widgets before check
    // reads them.
    Theme::setCurrent(orange);
    QCoreApplication::processEvents();
    check(kOrange, QColor(200, 0, 0));
    Theme::setCurrent(blue);
    QCoreApplication::processEvents();
    // The blue theme leaves Destructive at the light default, so the expected value is read from
    // the theme rather than written out.
    check(QColor(0, 122, 255), blue.color(Theme::Color::Destructive));
}

TEST_F(ThemeTest, WindowCannotShrinkBelowWhatItsIdiomNeeds)
{
    // The idiom is global state. It is set back after the loop, and the loop holds no ASSERT that
    // could skip that step.
    const Device::Idiom before = Device::idiom();
    for (Device::Idiom idiom : {Device::Idiom::Phone, Device::Idiom::Pad}) {
        Device::setIdiom(idiom);
        Window w;
        // Asking for 100 by 100, below either minimum, checks that the window is held at its
        // minimum instead of taking the requested size.
        w.resize(100, 100);
        w.show();
        QCoreApplication::processEvents();
        const bool phone = idiom == Device::Idiom::Phone;
        const Theme &theme = Theme::current();
        const QSize minimum(theme.metric(phone ? Theme::Metric::MinimumPhoneWidth : Theme::Metric::MinimumPadWidth),
                            theme.metric(phone ? Theme::Metric::MinimumPhoneHeight : Theme::Metric::MinimumPadHeight));
        EXPECT_EQ(w.minimumSize(), minimum);
        EXPECT_GE(w.width(), minimum.width());
        EXPECT_GE(w.height(), minimum.height());
        // Both bars and a title still fit side by side at the smallest width.
        EXPECT_GE(minimum.width(), 320);
        EXPECT_GE(minimum.height(), NavigationBar::height() * 4);
    }
    Device::setIdiom(before);
}
