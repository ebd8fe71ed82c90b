#pragma once

#include <QColor>
#include <QPalette>
#include <QProxyStyle>

// Contrast as WCAG measures it, and the window's palette and indicators
// raised to readable levels: desktop themes (Adwaita dark among them) hand
// Qt disabled text, selections and check box frames below them.

// The contrast ratio of two colours, from 1 (equal) to 21 (black on white).
double ContrastRatio(const QColor &a, const QColor &b);

// foreground moved towards white or black, whichever lies on its side of
// background, just far enough to reach ratio against background; when even
// white or black falls short, background is moved the other way too. The
// pair as it was when it already reaches ratio.
struct ColourPair
{
    QColor Foreground;
    QColor Background;
};
ColourPair WithContrast(const QColor &foreground, const QColor &background, double ratio);

// Text contrast for captions and text (4.5:1), and for indicators (3:1).
constexpr double TextContrast = 4.5;
constexpr double IndicatorContrast = 3.0;

// The palette with every text role of every colour group at TextContrast
// against the background it is drawn on: window text and button text on the
// window, button text on buttons, text on the base, selected text on the
// selection, tooltip text on tooltips.
QPalette WithReadableText(QPalette palette);

// The colour of a check box or radio button frame: between the window and
// its text, at IndicatorContrast against the window.
QColor IndicatorOutline(const QPalette &palette);

// Fusion, the style Qt uses under GTK desktops, draws check box and radio
// button frames barely darker than the window; this style draws them over
// in IndicatorOutline. Any other base style is left as it draws.
class ReadableIndicatorStyle : public QProxyStyle
{
public:
    // The application's current style, wrapped.
    ReadableIndicatorStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

private:
    bool redraws_ = false;
};
