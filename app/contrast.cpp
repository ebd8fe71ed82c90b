/*
 * Measures contrast the WCAG way, from the relative luminance of two colours, and moves colours
 * toward white or black in small steps until a wanted ratio is reached. WithContrast does this for
 * one text and background pair, and WithReadableText applies it to every text role of every colour
 * group. IndicatorOutline picks a frame colour at the indicator ratio. ReadableIndicatorStyle
 * wraps the current style and, only when that style is Fusion, draws check box and radio frames
 * over in that colour.
 */
#include "app/contrast.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include <cmath>

namespace {

double Linear(double channel)
{
    // Converts an sRGB channel to linear light; 0.5 gives ((0.5 + 0.055) / 1.055)^2.4, about
    // 0.214.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

QColor Mix(const QColor &from, const QColor &to, double share)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    // Mixes the encoded channels directly and keeps from's alpha: share 0 gives from, 1 gives to.
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * share),
                            float(a.greenF() + (b.greenF() - a.greenF()) * share),
                            float(a.blueF() + (b.blueF() - a.blueF()) * share), float(a.alphaF()));
}

// moving moved towards target in small steps until it reaches ratio against
// fixed; target itself when no step does.
QColor MoveUntil(const QColor &moving, const QColor &target, const QColor &fixed, double ratio)
{
    constexpr int Steps = 40;
    // Step 0 tries moving itself and step 40 tries target, in steps of 2.5%, so the first colour
    // that passes is the one nearest moving.
    for (int step = 0; step <= Steps; ++step) {
        const QColor candidate = Mix(moving, target, double(step) / Steps);
        if (ContrastRatio(candidate, fixed) >= ratio)
            return candidate;
    }
    return target;
}

void Raise(QPalette &palette, QPalette::ColorGroup group, QPalette::ColorRole text, QPalette::ColorRole background)
{
    const ColourPair pair = WithContrast(palette.color(group, text), palette.color(group, background), TextContrast);
    palette.setColor(group, text, pair.Foreground);
    palette.setColor(group, background, pair.Background);
}

} // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // Symmetric in a and b: white against black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ColourPair WithContrast(const QColor &foreground, const QColor &background, double ratio)
{
    if (ContrastRatio(foreground, background) >= ratio)
        return {foreground, background};
    // Text lighter than its background gets lighter still, darker text darker.
    const bool lighter = Luminance(foreground) >= Luminance(background);
    const QColor extreme = lighter ? QColor(Qt::white) : QColor(Qt::black);
    const QColor opposite = lighter ? QColor(Qt::black) : QColor(Qt::white);
    const QColor moved = MoveUntil(foreground, extreme, background, ratio);
    if (ContrastRatio(moved, background) >= ratio)
        return {moved, background};
    // Example: grey 0.5 text on the same grey moves all the way to white, which reaches only 1.05
    // / 0.264, about 4.0. The background then darkens until step 3, 7.5% toward black, brings its
    // luminance to about 0.181 and the pair to about 4.5.
    return {moved, MoveUntil(background, opposite, moved, ratio)};
}

QPalette WithReadableText(QPalette palette)
{
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        Raise(palette, group, QPalette::WindowText, QPalette::Window);
        // Flat buttons draw their caption on the window, others on the button.
        Raise(palette, group, QPalette::ButtonText, QPalette::Window);
        // Runs after the check against Window, so button text is checked against the button in
        // whatever colour the first call left it.
        Raise(palette, group, QPalette::ButtonText, QPalette::Button);
        Raise(palette, group, QPalette::Text, QPalette::Base);
        Raise(palette, group, QPalette::PlaceholderText, QPalette::Base);
        Raise(palette, group, QPalette::HighlightedText, QPalette::Highlight);
        Raise(palette, group, QPalette::ToolTipText, QPalette::ToolTipBase);
    }
    return palette;
}

QColor IndicatorOutline(const QPalette &palette)
{
    const QColor window = palette.color(QPalette::Window);
    // Starts 45% of the way from the window colour to the window text and moves on toward the text
    // until 3:1. Gives the text colour itself when no step gets there.
    return MoveUntil(Mix(window, palette.color(QPalette::WindowText), 0.45), palette.color(QPalette::WindowText),
                     window, IndicatorContrast);
}

ReadableIndicatorStyle::ReadableIndicatorStyle()
    : QProxyStyle(QApplication::style()->name())
{
    redraws_ = baseStyle()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) == 0;
}

void ReadableIndicatorStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                           const QWidget *widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    const bool indicator = element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton;
    // A frame with keyboard focus is drawn in the selection colour already.
    const bool focused = (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
    if (!redraws_ || !indicator || focused)
        return;

    // The same outline Fusion draws, in a colour that stands out.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(IndicatorOutline(option->palette)));
    const QRect rect = option->rect;
    if (element == PE_IndicatorCheckBox) {
        // Moving half a pixel and shrinking the rectangle by one puts the one-pixel lines on pixel
        // centres, inside the rectangle.
        painter->translate(0.5, 0.5);
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
    } else {
        const QPointF centre = rect.center() + QPoint(1, 1);
        // Even widths round up to odd: a rect from 0 to 12 (width 13) gets radius 5.5 around (7,
        // 7), and width 12 also gives 5.5.
        const qreal radius = (rect.width() + (rect.width() + 1) % 2) / 2.0 - 1;
        QPainterPath circle;
        circle.addEllipse(centre, radius, radius);
        painter->drawPath(circle);
    }
    painter->restore();
}
