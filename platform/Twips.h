// Geometry in twips.
//
// The windows lay themselves out by rules written in twips (1/1440 inch), as
// their designs give them. Every control keeps its Left, Top, Width and Height
// in whole twips exactly as set; its pixel geometry follows from them at 15
// twips a pixel (96 dpi). A size below zero is refused and leaves the property
// as it was, which the layout rules rely on when a window gets very small.
// Values computed in floating point are rounded to the nearest whole twip, a
// half to the even neighbour.
#pragma once

#include <QColor>
#include <QWidget>

#include <climits>
#include <cmath>
#include <utility>

namespace Twips {
inline constexpr int perPixel = 15;

// Nearest whole number, a half to the even neighbour; clamped to int.
inline int round(double value)
{
    if (std::isnan(value))
        return 0;
    const double r = std::nearbyint(value); // default rounding mode: to nearest, ties to even
    if (r >= double(INT_MAX))
        return INT_MAX;
    if (r <= double(INT_MIN))
        return INT_MIN;
    return int(r);
}
inline int toPixels(int twips)
{
    return int(std::lround(double(twips) / perPixel));
}
inline int fromPixels(int pixels)
{
    return pixels * perPixel;
}
} // namespace Twips

// A colour given as red, green, blue.
inline QColor vbRGB(int red, int green, int blue)
{
    return QColor(red, green, blue);
}

// Gives a widget a plain background of its own.
inline void setBackColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    palette.setColor(QPalette::Button, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// The system's tooltip colours as a box's background and text.
inline void setToolTipColors(QWidget *widget)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
    widget->setPalette(palette);
}

// A widget whose place is kept in twips. Base is any QWidget class.
template <class Base>
class Twip : public Base {
public:
    explicit Twip(QWidget *parent = nullptr) : Base(parent) {}

    int Left() const { return m_left; }
    int Top() const { return m_top; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    void SetLeft(double twips)
    {
        m_left = Twips::round(twips);
        apply();
    }
    void SetTop(double twips)
    {
        m_top = Twips::round(twips);
        apply();
    }
    // False (and nothing changes) for a width below zero.
    bool SetWidth(double twips)
    {
        const int w = Twips::round(twips);
        if (w < 0)
            return false;
        m_width = w;
        apply();
        return true;
    }
    bool SetHeight(double twips)
    {
        const int h = Twips::round(twips);
        if (h < 0)
            return false;
        m_height = h;
        apply();
        return true;
    }
    // Sets all four; a refused size keeps its old value, the others still change.
    void Move(double left, double top, double width, double height)
    {
        m_left = Twips::round(left);
        m_top = Twips::round(top);
        const int w = Twips::round(width);
        const int h = Twips::round(height);
        if (w >= 0)
            m_width = w;
        if (h >= 0)
            m_height = h;
        apply();
    }

    bool Visible() const { return !this->isHidden(); }
    void SetVisible(bool visible) { this->setVisible(visible); }
    bool Enabled() const { return this->isEnabled(); }
    void SetEnabled(bool enabled) { this->setEnabled(enabled); }

protected:
    // Called after the pixel geometry changed; controls with inner parts (a
    // grid's columns, a status bar's panels) lay them out again here.
    virtual void twipsGeometryChanged() {}

private:
    void apply()
    {
        this->setGeometry(Twips::toPixels(m_left), Twips::toPixels(m_top), Twips::toPixels(m_width),
                          Twips::toPixels(m_height));
        twipsGeometryChanged();
    }

    int m_left = 0;
    int m_top = 0;
    int m_width = 0;
    int m_height = 0;
};
