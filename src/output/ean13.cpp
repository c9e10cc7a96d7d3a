#include "output/ean13.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <zint.h>

#include <memory>

namespace output {

int ean13CheckDigit(const QString& twelveDigits) {
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += twelveDigits[i].digitValue() * (i % 2 ? 3 : 1);
    return (10 - sum % 10) % 10;
}

std::optional<Ean13> encodeEan13(const QString& text) {
    if (text.size() != 12 && text.size() != 13) return std::nullopt;
    for (QChar c : text)
        if (c < '0' || c > '9') return std::nullopt;
    const QString data = text.left(12);
    if (text.size() == 13 && text[12].digitValue() != ean13CheckDigit(data)) return std::nullopt;

    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol) return std::nullopt;
    symbol->symbology = BARCODE_EANX;
    symbol->show_hrt = 1;
    const QByteArray bytes = data.toLatin1();
    if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                        bytes.size()) >= ZINT_ERROR ||
        ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector)
        return std::nullopt;

    // The vector is in zint's own units: the start guard's first bar is one
    // module wide and marks module 0; the guard bars are the longest.
    const zint_vector* v = symbol->vector;
    if (!v->rectangles) return std::nullopt;
    const float origin = v->rectangles->x;
    const float module = v->rectangles->width;
    float shortest = v->rectangles->height;
    for (const zint_vector_rect* r = v->rectangles; r; r = r->next)
        shortest = std::min(shortest, r->height);

    Ean13 out;
    out.digits = QString::fromLatin1(reinterpret_cast<const char*>(symbol->text));
    for (const zint_vector_rect* r = v->rectangles; r; r = r->next)
        out.bars.push_back({qRound((r->x - origin) / module), qRound(r->width / module),
                            r->height > shortest + module / 2});
    for (const zint_vector_string* s = v->strings; s; s = s->next) {
        const QString t = QString::fromLatin1(reinterpret_cast<const char*>(s->text), s->length);
        // The lone first digit is aligned by its right end; the halves by their centre.
        double centre = s->x;
        if (s->halign == 1) centre = s->x + s->width / 2;
        if (s->halign == 2) centre = s->x - s->width / 2;
        out.texts.push_back({t, (centre - origin) / module});
    }
    if (out.digits.size() != 13 || out.bars.empty()) return std::nullopt;
    return out;
}

bool drawEan13(QPainter& painter, const QString& text, double left, double top, double narrowBar,
               double barHeight, double digitsPoints) {
    const auto symbol = encodeEan13(text);
    if (!symbol) return false;
    // Guard bars run five modules further down, between the digit groups.
    const double guardHeight = barHeight + 5 * narrowBar;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (const Ean13::Bar& b : symbol->bars)
        painter.drawRect(QRectF(left + b.module * narrowBar, top, b.modules * narrowBar,
                                b.guard ? guardHeight : barHeight));

    QFont font("Arial");
    font.setPointSizeF(digitsPoints);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(font, painter.device());
    // Digit tops just below the short bars, centred where zint puts them (the
    // lone first digit left of the start guard).
    const double baseline = top + barHeight + narrowBar + metrics.capHeight();
    for (const Ean13::Digits& d : symbol->texts) {
        const double w = metrics.horizontalAdvance(d.text);
        painter.drawText(QPointF(left + d.centreModule * narrowBar - w / 2, baseline), d.text);
    }
    painter.restore();
    return true;
}

} // namespace output
