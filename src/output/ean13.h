#pragma once
// EAN-13 symbols from zint, drawn as vectors so they stay sharp at any
// resolution and scan on paper.

#include <QString>

#include <optional>
#include <vector>

class QPainter;
class QRectF;

namespace output {

struct Ean13 {
    QString digits; // the 13 digits, check digit included
    struct Bar {
        int module; // first module from the start guard
        int modules;
        bool guard; // guard bars run below the others
    };
    std::vector<Bar> bars;
    // Human-readable digits: the first one left of the symbol, then the two halves.
    struct Digits {
        QString text;
        double centreModule; // horizontal centre, in modules from the start guard
    };
    std::vector<Digits> texts;
};

// The symbol of 12 digits (check digit computed) or of 13 digits whose check
// digit is right; nothing for any other text, so a wrong symbol is never drawn.
std::optional<Ean13> encodeEan13(const QString& text);
int ean13CheckDigit(const QString& twelveDigits);

// Draws `text` with its start guard at `left`, its bars `barHeight` high from
// `top`, one module `narrowBar` wide (all in device pixels), digits in
// `digitsPoints` below the bars. Draws nothing for an invalid text.
bool drawEan13(QPainter& painter, const QString& text, double left, double top, double narrowBar,
               double barHeight, double digitsPoints);

} // namespace output
