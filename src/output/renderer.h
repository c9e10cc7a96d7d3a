#pragma once
// Draws a filled layout with QPainter on any paint device: a printer, a PDF
// file, an image.

#include "output/layout.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

class QPainter;

namespace output {

// What the application sets on a layout before drawing a page: the named
// texts (names without regard to case, as the layouts are found), the colour
// of some items and the items left out of this page.
class Filling {
public:
    void set(const QString& parameter, const QString& text);
    QString value(const QString& parameter) const;
    void setColour(const QString& item, const QColor& colour);
    std::optional<QColor> colour(const QString& item) const;
    void hide(const QString& item);
    bool hidden(const QString& item) const;
    void clear();

private:
    QHash<QString, QString> values_;
    QHash<QString, QColor> colours_;
    QSet<QString> hidden_;
};

// One page of `layout`. The painter's origin is the sheet's top-left corner
// and its unit the device's pixel; the device's resolution turns inches and
// points into pixels.
void renderPage(QPainter& painter, const Layout& layout, const Filling& filling);

} // namespace output
