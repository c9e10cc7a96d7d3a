/*
 * Fills and draws a layout on any QPainter device. Filling keeps parameter texts, colour overrides
 * and hidden item names, each keyed in lower case, so lookups ignore case. renderPage walks the
 * layout's items in order and skips named items that the filling hides. It applies a colour
 * override by item name, then draws texts, parameters, frames, lines and EAN-13 barcodes. Layout
 * inches become pixels through the device's logical DPI.
 */
#include "output/renderer.h"

#include "output/ean13.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

namespace output {

void Filling::set(const QString& parameter, const QString& text) {
    values_.insert(parameter.toLower(), text);
}

QString Filling::value(const QString& parameter) const {
    return values_.value(parameter.toLower());
}

void Filling::setColour(const QString& item, const QColor& colour) {
    colours_.insert(item.toLower(), colour);
}

std::optional<QColor> Filling::colour(const QString& item) const {
    // An absent name gives nullopt, so renderPage falls back to the item's own colour.
    auto it = colours_.find(item.toLower());
    if (it == colours_.end()) return std::nullopt;
    return *it;
}

void Filling::hide(const QString& item) {
    hidden_.insert(item.toLower());
}

bool Filling::hidden(const QString& item) const {
    return hidden_.contains(item.toLower());
}

void Filling::clear() {
    values_.clear();
    colours_.clear();
    hidden_.clear();
}

namespace {

QString withLineFeeds(QString text) {
    // CRLF pairs must be replaced first. If lone CRs were replaced first, "a\r\nb" would become
    // "a\n\nb" with an empty line.
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    return text;
}

// A one-line item shows a text of several lines (the list of barcodes of an
// offer) on one line.
QString onOneLine(const QString& text) {
    QString t = withLineFeeds(text);
    // Trailing breaks are cut before the inner ones become spaces. "a\r\nb\r\n" becomes "a\nb\n",
    // then "a\nb", then "a b", with no trailing space.
    while (t.endsWith('\n'))
        t.chop(1);
    t.replace('\n', ' ');
    return t;
}

struct Scale {
    double x, y;
    double points; // pixels per point, vertically
};

void drawText(QPainter& painter, const Item& item, const QString& value, const QColor& colour,
              const Scale& s) {
    // An empty value draws nothing, even for a clipped or coloured item.
    if (value.isEmpty()) return;
    QFont font("Arial");
    font.setPointSizeF(item.font.points);
    font.setBold(item.font.bold);
    font.setUnderline(item.font.underline);
    painter.setFont(font);
    painter.setPen(colour);
    // The metrics are taken for the painter's device, so the ascent and advance match the pixels
    // actually drawn.
    const QFontMetricsF metrics(font, painter.device());
    const double left = item.left * s.x, top = item.top * s.y, width = item.width * s.x;

    // A wrapped box always sets its text left and top and ignores item.align. Without clip, text
    // that overflows the box is still drawn.
    if (item.multiLine) {
        const QRectF box(left, top, width, item.height * s.y);
        int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        if (!item.clip) flags |= Qt::TextDontClip;
        painter.drawText(box, flags, withLineFeeds(value));
        return;
    }

    const QString line = onOneLine(value);
    const double advance = metrics.horizontalAdvance(line);
    double x = left;
    // At 100 dpi, a 4.4 in centred box (440 px) holding a 200 px line starts 120 px to the right
    // of its left edge. A line wider than its box starts left of that edge.
    if (item.align == Align::Centre) x = left + (width - advance) / 2;
    if (item.align == Align::Right) x = left + width - advance;
    if (item.clip) {
        painter.save();
        // The clip is one text line high, measured from the item's top, and save/restore keeps it
        // from affecting later items.
        painter.setClipRect(QRectF(left, top, width, metrics.height()));
    }
    // The line is drawn on its baseline at top plus ascent, so item.top marks the top of the text
    // rather than its baseline.
    painter.drawText(QPointF(x, top + metrics.ascent()), line);
    if (item.clip) painter.restore();
}

} // namespace

void renderPage(QPainter& painter, const Layout& layout, const Filling& filling) {
    const QPaintDevice* device = painter.device();
    // At 300 dpi, a left of 0.2 in becomes 60 px, and a 0.5 pt pen becomes 0.5 × 300 / 72 ≈ 2.08
    // px.
    const Scale s{double(device->logicalDpiX()), double(device->logicalDpiY()),
                  device->logicalDpiY() / 72.0};
    // The painter's state is saved for the whole page and restored at the end, so the caller's
    // pen, brush, font and hints come back unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const Item& item : layout.items) {
        // Unnamed items can never be hidden.
        if (!item.name.isEmpty() && filling.hidden(item.name)) continue;
        const QColor colour = filling.colour(item.name).value_or(item.colour);
        switch (item.kind) {
        case ItemKind::Text:
            drawText(painter, item, item.text, colour, s);
            break;
        case ItemKind::Parameter:
            drawText(painter, item, filling.value(item.name), colour, s);
            break;
        case ItemKind::Frame:
        case ItemKind::Line: {
            QPen pen(colour);
            pen.setWidthF(item.penPoints * s.points);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            const QRectF r(item.left * s.x, item.top * s.y, item.width * s.x, item.height * s.y);
            if (item.kind == ItemKind::Frame)
                painter.drawRect(r);
            else
                painter.drawLine(r.topLeft(), r.bottomRight());
            break;
        }
        case ItemKind::Barcode:
            // The value is trimmed before drawing, and the digits' size is passed in points rather
            // than pixels.
            drawEan13(painter, filling.value(item.name).trimmed(), item.left * s.x, item.top * s.y,
                      item.narrowBar * s.x, item.barHeight * s.y, item.digitsPoints);
            break;
        }
    }
    painter.restore();
}

} // namespace output
