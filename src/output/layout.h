#pragma once
// Page layouts as a report designer stores them: a page is a list of items
// with position and size in inches from the sheet's top-left corner. The
// application fills a layout with named texts and the renderer draws it.

#include <QColor>
#include <QPageLayout>
#include <QPageSize>
#include <QString>

#include <vector>

namespace output {

enum class ItemKind {
    Text,      // fixed text
    Parameter, // the text of a named parameter
    Frame,     // rectangle outline
    Line,      // horizontal (height 0) or vertical (width 0)
    Barcode,   // EAN-13 of a named parameter
};

enum class Align { Left, Centre, Right };

struct Font {
    double points = 10;
    bool bold = false;
    bool underline = false;
};

struct Item {
    ItemKind kind = ItemKind::Text;
    // The parameter shown (Parameter, Barcode), or the name by which the
    // application reaches the item (a frame it leaves out, a text it colours).
    QString name;
    QString text; // Text only
    double left = 0, top = 0, width = 0, height = 0;
    Font font;
    Align align = Align::Left;
    QColor colour = Qt::black;
    bool multiLine = false; // wraps words inside the box
    bool clip = false;      // text beyond the box is cut
    double penPoints = 0.5; // frames and lines
    // Barcodes: narrow bar, bar height (inches) and the digits' size.
    double narrowBar = 0, barHeight = 0, digitsPoints = 0;
};

struct Layout {
    QString name;
    QString page;
    QPageSize::PageSizeId paper = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    std::vector<Item> items;

    QPageSize pageSize() const { return QPageSize(paper); }
};

// One of the built-in layouts ("etatrib", "etatpage", "Report1", "Report2",
// "Report3", "report2gp", "report3gp", "lettrerelance"), found without regard
// to case; null for any other name.
const Layout* findLayout(const QString& name);
const std::vector<Layout>& allLayouts();

} // namespace output
