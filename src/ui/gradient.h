#pragma once
// The vertical colour gradient painted behind every window: 256 horizontal
// bands from StartColor at the top to EndColor at the bottom.

#include <QColor>
#include <QObject>

class QPainter;
class QRect;
class QWidget;

namespace ui {

class Gradient {
public:
    static constexpr int Bands = 256;

    Gradient(QColor start, QColor end) : start_(start), end_(end) {}

    QColor startColor() const { return start_; }
    QColor endColor() const { return end_; }
    void setStartColor(QColor c) { start_ = c; }
    void setEndColor(QColor c) { end_ = c; }

    // start + (end - start) * i / 255 per channel, rounded to the nearest.
    QColor bandColor(int band) const;
    // Band i covers rows [bandTop(h, i), bandTop(h, i + 1)) of a height h.
    static int bandTop(int height, int band);

    void paint(QPainter& painter, const QRect& area) const;

private:
    QColor start_;
    QColor end_;
};

// Rounded a * b / c, halves away from zero (c > 0).
int mulDivRounded(int a, int b, int c);

// The colours every window of the application uses.
const Gradient& windowGradient();

// Paints windowGradient() behind the widget's own painting, over its whole
// height, for the widget's lifetime.
void paintGradientBehind(QWidget* widget);

} // namespace ui
