// The seven built-in page layouts. Every position is in inches from the
// sheet's top-left corner, as the printed documents must come out; the rows
// of the lists repeat one row's columns with the row number as suffix.

#include "output/layout.h"

#include <array>

namespace output {

namespace {

// The height stays 0 because a single-line text takes its line height from the font metrics when
// drawn.
Item text(double left, double top, double width, const QString& text, Font font = {},
          Align align = Align::Left) {
    Item i;
    i.kind = ItemKind::Text;
    i.text = text;
    i.left = left;
    i.top = top;
    i.width = width;
    i.font = font;
    i.align = align;
    return i;
}

// The name is the key the renderer looks up in the filling. The item has no height and is not
// wrapped until the caller sets height and multiLine.
Item parameter(const QString& name, double left, double top, double width, Font font = {}) {
    Item i;
    i.kind = ItemKind::Parameter;
    i.name = name;
    i.left = left;
    i.top = top;
    i.width = width;
    i.font = font;
    return i;
}

// The optional name lets the application hide or colour the frame through the filling. An unnamed
// frame is always drawn in its own colour.
Item frame(double left, double top, double width, double height, double penPoints = 0.5,
           const QString& name = {}) {
    Item i;
    i.kind = ItemKind::Frame;
    i.name = name;
    i.left = left;
    i.top = top;
    i.width = width;
    i.height = height;
    i.penPoints = penPoints;
    return i;
}

// The height stays 0, so the renderer's corner-to-corner line is horizontal.
Item horizontalLine(double left, double top, double width) {
    Item i;
    i.kind = ItemKind::Line;
    i.left = left;
    i.top = top;
    i.width = width;
    return i;
}

// The width stays 0, so the corner-to-corner line is vertical.
Item verticalLine(double left, double top, double height) {
    Item i;
    i.kind = ItemKind::Line;
    i.left = left;
    i.top = top;
    i.height = height;
    return i;
}

// ---------------------------------------------------------------------------
// Bank-detail block, 3.8 x 2.0 in, drawn from its origin.

void addBankBlock(std::vector<Item>& items, double x, double y) {
    // The outer frame's pen is 1.0 pt, twice the 0.5 pt default used by the inner frame.
    items.push_back(frame(x, y, 3.8, 2.0, 1.0));
    items.push_back(text(x + 0.8, y + 0.1, 2.5, "RELEVE D'IDENTITE BANCAIRE"));
    items.push_back(text(x + 0.3, y + 0.4, 0.7, "Titulaire"));
    items.push_back(parameter("ctitulaire", x + 1.0, y + 0.4, 2.3));
    // The inner frame, from y + 0.9 to y + 1.4, holds the four account parts above the line at y +
    // 1.2 and their captions below it.
    items.push_back(frame(x + 0.1, y + 0.9, 3.3, 0.5));
    items.push_back(parameter("cbanque", x + 0.2, y + 1.0, 0.7));
    items.push_back(parameter("cguichet", x + 0.9, y + 1.0, 0.7));
    items.push_back(parameter("ccompte", x + 1.6, y + 1.0, 1.4));
    items.push_back(parameter("ccle", x + 3.0, y + 1.0, 0.7));
    items.push_back(horizontalLine(x + 0.1, y + 1.2, 3.3));
    // These separators divide the inner frame into the bank, branch, account and key cells, close
    // to the value lefts of 0.9, 1.6 and 3.0.
    for (double sx : {0.9, 1.54, 3.0})
        items.push_back(verticalLine(x + sx, y + 0.9, 0.5));
    items.push_back(text(x + 0.3, y + 1.2, 0.7, "Banque"));
    items.push_back(text(x + 0.95, y + 1.2, 0.7, "Guichet"));
    items.push_back(text(x + 1.7, y + 1.2, 1.3, QString::fromUtf8("Numéro compte")));
    items.push_back(text(x + 3.06, y + 1.2, 0.7, QString::fromUtf8("Clé")));
    items.push_back(text(x + 0.1, y + 1.6, 1.1, "Domiciliation :"));
    items.push_back(parameter("clibbanque", x + 1.1, y + 1.6, 2.3));
}

// The layout holds ten blocks, two columns by five rows, and every block shows the same
// parameters, so every copy shows the same account. The blocks touch: 0.2 + 3.8 = 4.0 across and
// 0.2 + 2.0 = 2.2 down, and the last row ends at 10.2 in.
Layout etatrib() {
    Layout l{"etatrib", "Page1", QPageSize::A4, QPageLayout::Portrait, {}};
    for (double y : {0.2, 2.2, 4.2, 6.2, 8.2})
        for (double x : {0.2, 4.0})
            addBankBlock(l.items, x, y);
    return l;
}

// One bank block sits at the top right, and the holder's name and two address lines sit to its
// left in 12 pt bold.
Layout etatpage() {
    Layout l{"etatpage", "etatcourrier", QPageSize::A4, QPageLayout::Portrait, {}};
    addBankBlock(l.items, 3.9, 0.2);
    const Font name{12, true};
    l.items.push_back(parameter("ctitulaire", 0.5, 0.3, 3.3, name));
    l.items.push_back(parameter("cadresse1", 0.5, 0.56, 3.3, name));
    l.items.push_back(parameter("cadresse2", 0.5, 0.8, 3.3, name));
    return l;
}

// ---------------------------------------------------------------------------
// Barcodes, twelve cells in three columns and four rows.

Layout report1() {
    Layout l{"Report1", "Page1", QPageSize::Letter, QPageLayout::Portrait, {}};
    const std::array<double, 3> lefts{0.5, 3.0, 5.5};
    const std::array<double, 4> barcodeTops{0.5, 3.0, 5.5, 8.0};
    const std::array<double, 4> labelTops{1.7, 4.2, 6.6, 9.1};
    // Cell k sits at column (k − 1) % 3 and row (k − 1) / 3. For k = 7 that gives column 0 and row
    // 2: barcode top 5.5 and label top 6.6.
    for (int k = 1; k <= 12; ++k) {
        const int column = (k - 1) % 3, row = (k - 1) / 3;
        Item code;
        code.kind = ItemKind::Barcode;
        code.name = QString("cb%1").arg(k);
        code.left = lefts[column];
        code.top = barcodeTops[row];
        // Only the first barcode is narrower.
        code.width = k == 1 ? 1.35 : 1.52;
        code.height = 1.0;
        code.barHeight = 1.0;
        code.narrowBar = 0.016;
        code.digitsPoints = 11;
        l.items.push_back(code);

        Item label =
            parameter(QString("cblib%1").arg(k), k == 7 ? 0.6 : lefts[column], labelTops[row], 2.3,
                      Font{k == 2 || k == 3 || k == 5 || k == 6 ? 18.0 : 20.0});
        if (k == 3 || k == 12) label.width = 2.4;
        if (k == 5 || k == 6) label.width = 2.2;
        if (k == 9) label.width = 2.1;
        // The third row's labels are 1.1 in tall and the rest 1.0 in, all wrapping inside their
        // box.
        label.height = row == 2 ? 1.1 : 1.0;
        label.multiLine = true;
        // Only the first two labels are cut at their box. The others may overflow it.
        label.clip = k <= 2;
        l.items.push_back(label);
    }
    l.items.push_back(
        text(0.2, 10.3, 8.0, QString::fromUtf8("Palvoritenda - offres avec code barres")));
    return l;
}

// ---------------------------------------------------------------------------
// Offer lists: a shared header, column titles, then one row of columns
// repeated for every row of the page.

struct Column {
    // This is the parameter's prefix. addRow appends the row number to it.
    const char* parameter;
    double left, width;
    Font font;
    // A second-line column is drawn secondLineBelow lower than the row's first line.
    bool secondLine = false;
};

struct Title {
    // The text is UTF-8 and is converted when the title item is made.
    const char* text;
    double left;
};

// ListShape holds everything the list header needs: paper and orientation, title size, column
// titles with their size and top, and the rule under them.
struct ListShape {
    const char* name;
    QPageSize::PageSizeId paper;
    QPageLayout::Orientation orientation;
    double titlePoints;
    std::vector<Title> columnTitles; // "Type" first, centred in 0.5 in
    double columnTitlePoints, columnTitleTop;
    double lineLeft, lineTop, lineWidth;
    bool signed_; // "Palvoritenda" in the corner
};

void addHeader(Layout& l, const ListShape& s) {
    // The small text in the corner appears only on lists marked signed_.
    if (s.signed_) l.items.push_back(text(0.2, 0.1, 2.0, "Palvoritenda", Font{8}));
    // The title is centred in a 4.4 in box starting at 2.05 in.
    l.items.push_back(
        text(2.05, 0.2, 4.4, "LISTE DES OFFRES ", Font{s.titlePoints, true, true}, Align::Centre));
    const Font titleFont{s.columnTitlePoints, true};
    for (size_t i = 0; i < s.columnTitles.size(); ++i) {
        const Title& t = s.columnTitles[i];
        // Only the first column title is 0.5 in wide and centred. Each other title gets 1.5 in,
        // left-aligned, from its own left.
        l.items.push_back(text(t.left, s.columnTitleTop, i == 0 ? 0.5 : 1.5,
                               QString::fromUtf8(t.text), titleFont,
                               i == 0 ? Align::Centre : Align::Left));
    }
    l.items.push_back(horizontalLine(s.lineLeft, s.lineTop, s.lineWidth));
}

void addRow(Layout& l, int r, double top, double secondLineBelow,
            const std::vector<Column>& columns) {
    for (const Column& c : columns) {
        // For prefix "cmarque" and row 12, the parameter is "cmarque12". With secondLineBelow at
        // 0, a second-line column shares the first line's top.
        Item value = parameter(QString("%1%2").arg(c.parameter).arg(r), c.left,
                               c.secondLine ? top + secondLineBelow : top, c.width, c.font);
        // A long brand or product stops at its column instead of running over the next.
        value.clip = true;
        l.items.push_back(value);
    }
}

Layout simpleList(const ListShape& s, int rows, double firstTop, double step,
                  const std::vector<Column>& columns) {
    Layout l{s.name, "Page1", s.paper, s.orientation, {}};
    addHeader(l, s);
    // Row r's top is firstTop + step × (r − 1). In Report2, row 46 sits at 1.14 + 0.2 × 45 = 10.14
    // in.
    for (int r = 1; r <= rows; ++r)
        addRow(l, r, firstTop + step * (r - 1), 0, columns);
    return l;
}

// Each row has its frame ("cadre" r), a first line 0.07 in below the frame's
// top and a second line below it.
Layout detailedList(const ListShape& s, const std::vector<double>& frameTops, double frameLeft,
                    double frameWidth, double frameHeight, double secondLineBelow,
                    const std::vector<Column>& columns) {
    Layout l{s.name, "Page1", s.paper, s.orientation, {}};
    addHeader(l, s);
    for (size_t i = 0; i < frameTops.size(); ++i) {
        // Rows are numbered from 1, so the frame of the first top is named "cadre1", which the
        // application can hide or colour by name.
        const int r = static_cast<int>(i) + 1;
        l.items.push_back(frame(frameLeft, frameTops[i], frameWidth, frameHeight, 0.5,
                                QString("cadre%1").arg(r)));
        addRow(l, r, frameTops[i] + 0.07, secondLineBelow, columns);
    }
    return l;
}

Layout report2() {
    const ListShape s{"Report2",
                      QPageSize::Letter,
                      QPageLayout::Portrait,
                      12,
                      {{"Type", 0.15},
                       {"Marque", 1.0056},
                       {"Produit", 2.55},
                       {"Achat", 4.37},
                       {"Date de Fin", 4.97},
                       {"Code Barre", 5.87},
                       {"Pr. Ach.", 7.54}},
                      12,
                      0.7139,
                      0.28,
                      0.98,
                      8.3,
                      false};
    const Font value{10};
    // The list has 46 rows 0.2 in apart on Letter portrait. Only the barcode column is bold.
    return simpleList(s, 46, 1.14, 0.2,
                      {{"ctype", 0.2444, 0.6, value},
                       {"cmarque", 1.0, 1.4, value},
                       {"cproduit", 2.5, 1.9, value},
                       {"achat", 4.42, 0.4, value},
                       {"datefin", 4.82, 1.0, value},
                       {"codebarre", 5.82, 1.6, Font{10, true}},
                       {"preuveachat", 7.61, 0.6, value}});
}

Layout report2gp() {
    const ListShape s{"report2gp",
                      QPageSize::A4,
                      QPageLayout::Landscape,
                      22,
                      {{"Type", 0.15},
                       {"Marque", 1.0056},
                       {"Produit", 2.95},
                       {"Achat", 6.17},
                       {"Date Fin", 7.05},
                       {"Code Barre", 8.57},
                       {"Pr. Ach.", 10.69}},
                      20,
                      0.7139,
                      0.19,
                      1.0472,
                      11.3,
                      false};
    const Font value{20};
    // The list has 25 rows 0.2807 in apart on A4 landscape. The last row's top is 1.1417 + 0.2807
    // × 24 ≈ 7.88 in.
    return simpleList(s, 25, 1.1417, 0.2807,
                      {{"ctype", 0.0844, 0.66, value},
                       {"cmarque", 0.8, 2.06, value},
                       {"cproduit", 2.98, 3.06, value},
                       {"achat", 6.22, 0.6, value},
                       {"datefin", 7.04, 1.43, value},
                       {"codebarre", 8.59, 2.19, value},
                       {"preuveachat", 10.9, 0.76, value}});
}

Layout report3() {
    const ListShape s{"Report3",
                      QPageSize::Letter,
                      QPageLayout::Portrait,
                      12,
                      {{"Type", 0.15},
                       {"Marque", 0.9056},
                       {"Produit", 2.65},
                       {"Date de Fin", 5.47},
                       {"Nb achats", 6.67},
                       {"Pr. Ach.", 7.54}},
                      12,
                      0.7139,
                      0.28,
                      0.98,
                      8.3,
                      true};
    const Font value{9}, strong{9, true};
    // The 21 frame tops are given one by one and are not evenly spaced. Each frame is 0.4 in tall.
    const std::vector<double> tops{1.07, 1.52, 1.99, 2.43, 2.87, 3.30, 3.75, 4.22, 4.66, 5.10, 5.55,
                                   6.00, 6.47, 6.91, 7.35, 7.79, 8.24, 8.71, 9.15, 9.60, 10.06};
    return detailedList(s, tops, 0.17, 8.0, 0.4, 0.2,
                        {{"ctype", 0.2444, 0.6, value},
                         {"cmarque", 0.9, 1.7, strong},
                         {"cproduit", 2.6, 2.7, strong},
                         {"datefin", 5.52, 1.0, value},
                         {"achat", 7.02, 0.4, value},
                         {"preuveachat", 7.56, 0.6, value},
                         {"ccbentier", 0.3, 6.0, Font{8}, true},
                         {"crayon", 6.52, 1.5, value, true}});
}

Layout report3gp() {
    const ListShape s{"report3gp",
                      QPageSize::A4,
                      QPageLayout::Landscape,
                      12,
                      {{"Type", 0.15},
                       {"Marque", 1.0056},
                       {"Produit", 3.35},
                       {"Date fin", 8.17},
                       {"Nb a.", 9.88},
                       {"Pr.", 10.84}},
                      22,
                      0.6139,
                      0.28,
                      0.98,
                      11.3,
                      true};
    const Font value{20};
    std::vector<double> tops;
    // The layout has nine frames 0.75 in apart, from 1.07 in to 7.07 in, each 0.7 in tall, so the
    // last ends at 7.77 in.
    for (int r = 1; r <= 9; ++r)
        tops.push_back(1.07 + 0.75 * (r - 1));
    return detailedList(s, tops, 0.17, 11.3, 0.7, 0.32,
                        {{"ctype", 0.1444, 0.8, value},
                         {"cmarque", 0.9, 2.3, value},
                         {"cproduit", 3.3, 4.79, value},
                         {"datefin", 8.08, 1.8, value},
                         {"achat", 9.89, 0.71, value},
                         {"preuveachat", 10.66, 0.6, value},
                         {"ccbentier", 0.3, 7.2, value, true},
                         {"crayon", 7.62, 3.1, value, true}});
}

// ---------------------------------------------------------------------------
// Reminder letter to a claims handler: the sender at the top left, the
// handler at the claim address on the right (where a window envelope shows
// it), the purchase's particulars, then the user's own polite text.

Layout lettrerelance() {
    Layout l{"lettrerelance", "Page1", QPageSize::A4, QPageLayout::Portrait, {}};
    const Font name{11, true}, plain{11}, subject{11, true, true};
    l.items.push_back(parameter("cexpediteur", 0.8, 0.7, 3.4, name));
    // The sender's address lines fall at 0.92, 1.14 and 1.36 in, one 0.22 in step below the name
    // at 0.7 in.
    for (int i = 1; i <= 3; ++i)
        l.items.push_back(
            parameter(QString("cexpadresse%1").arg(i), 0.8, 0.7 + 0.22 * i, 3.4, plain));
    l.items.push_back(parameter("cgestionnaire", 4.3, 1.9, 3.4, name));
    Item address = parameter("cdestinataire", 4.3, 2.12, 3.4, plain);
    // The recipient box wraps over 1.2 in, from 2.12 in to 3.32 in, ending above the date at 3.6
    // in.
    address.height = 1.2;
    address.multiLine = true;
    l.items.push_back(address);
    l.items.push_back(parameter("cdate", 4.3, 3.6, 3.4, plain));
    l.items.push_back(parameter("cobjet", 0.8, 4.2, 6.7, subject));
    const char* const particulars[] = {"coffre", "cdateachat", "cmontantpaye", "cmontantattendu"};
    double top = 4.6;
    // The four particulars take tops 4.6, 4.82, 5.04 and 5.26 in, indented to 1.1 in.
    for (const char* p : particulars) {
        l.items.push_back(parameter(p, 1.1, top, 6.4, plain));
        top += 0.22;
    }
    Item body = parameter("ctexte", 0.8, 5.7, 6.7, plain);
    // The body wraps from 5.7 in to 9.7 in, above the signature at 10.0 in.
    body.height = 4.0;
    body.multiLine = true;
    l.items.push_back(body);
    l.items.push_back(parameter("csignature", 4.3, 10.0, 3.4, name));
    return l;
}

} // namespace

const std::vector<Layout>& allLayouts() {
    // The layouts are built once, on the first call. References and pointers into this vector stay
    // valid for the rest of the program.
    static const std::vector<Layout> layouts{etatrib(), etatpage(),  report1(),   report2(),
                                             report3(), report2gp(), report3gp(), lettrerelance()};
    return layouts;
}

const Layout* findLayout(const QString& name) {
    for (const Layout& l : allLayouts())
        if (l.name.compare(name, Qt::CaseInsensitive) == 0) return &l;
    return nullptr;
}

} // namespace output
