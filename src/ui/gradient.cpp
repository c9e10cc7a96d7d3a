/*
 * Paints a background of Gradient::Bands horizontal stripes, interpolating each colour channel
 * with mulDivRounded and sizing the stripes so together they exactly cover the area.
 * paintGradientBehind adds a filter that paints windowGradient on every paint event and then lets
 * the widget paint on top.
 */
#include "ui/gradient.h"

#include <QEvent>
#include <QPainter>
#include <QRect>
#include <QWidget>

namespace ui {

int mulDivRounded(int a, int b, int c) {
    long long n = static_cast<long long>(a) * b;
    // The magnitude is rounded and the sign put back, so halves move away from zero: 10*1/4 gives
    // 3, and -10*1/4 gives -3.
    long long q = (2 * (n < 0 ? -n : n) + c) / (2LL * c);
    return static_cast<int>(n < 0 ? -q : q);
}

QColor Gradient::bandColor(int band) const {
    auto channel = [band](int from, int to) {
        return from + mulDivRounded(to - from, band, Bands - 1);
    };
    return QColor(channel(start_.red(), end_.red()), channel(start_.green(), end_.green()),
                  channel(start_.blue(), end_.blue()));
}

int Gradient::bandTop(int height, int band) {
    return mulDivRounded(height, band, Bands);
}

void Gradient::paint(QPainter& painter, const QRect& area) const {
    for (int i = 0; i < Bands; ++i) {
        int top = bandTop(area.height(), i);
        int bottom = bandTop(area.height(), i + 1);
        // On short areas neighbouring bands can round to the same top: at height 100 bands 0 and 1
        // both start at row 0, so band 0 is skipped and band 1 fills row 0.
        if (bottom > top)
            painter.fillRect(QRect(area.left(), area.top() + top, area.width(), bottom - top),
                             bandColor(i));
    }
}

const Gradient& windowGradient() {
    static const Gradient g(QColor(241, 255, 223), QColor(235, 254, 171));
    return g;
}

namespace {

class GradientBackground : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto* w = static_cast<QWidget*>(watched);
            QPainter painter(w);
            windowGradient().paint(painter, w->rect());
        }
        return false; // the widget paints its own content on top
    }
};

} // namespace

void paintGradientBehind(QWidget* widget) {
    widget->installEventFilter(new GradientBackground(widget));
    widget->setAttribute(Qt::WA_OpaquePaintEvent, false);
}

} // namespace ui
