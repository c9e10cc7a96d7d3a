// The printed documents sent to PDF files and read back with poppler's
// pdftotext: every word where the layouts put it, page counts and paper of
// every list, the frames of last pages, the colours of the detailed lists,
// the envelope against a printer's offset, and the pause between pages.

#include "output/documents.h"
#include "output/layout.h"
#include "printfixture.h"
#include "store/dates.h"

#include <QColor>
#include <QImage>

#include <functional>
#include <map>

namespace {

using namespace testsupport;
using output::ListKind;
using output::PrintOutcome;

constexpr double PointsPerCm = 72.0 / 2.54;

// ---------------------------------------------------------------------------
// Envelope

struct EnvelopeCase {
    // The name is used both as the instance name and by PrintTo.
    const char* name;
    bool vertical;
    // Printer margins in the order left, top, right, bottom, given to the PDF target as the area
    // the printer cannot reach. The expected positions do not change with them, so the envelope
    // code must make up for the offset.
    QMarginsF unprintable; // millimetres
    // The two settings swap axes on the page: y gives the distance across from the left edge and x
    // the distance down from the top (see where across and down are worked out below).
    double x, y;           // settings, centimetres
};

// Lets GoogleTest show a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const EnvelopeCase& c, std::ostream* os) {
    *os << c.name;
}

// Printing supplies db, prompts and the pdf() paths, and the parameter supplies the orientation,
// offset and settings of each case.
class Envelope : public Printing, public ::testing::WithParamInterface<EnvelopeCase> {};

TEST_P(Envelope, LinesStartAtTheSettingsAndStepOneCentimetreOnTheSheet) {
    const EnvelopeCase c = GetParam();
    OfferData o = standardOffer(1);
    // Typed in the offer window: carriage return and line feed between lines;
    // a doubled break is an empty line of its own, a final one adds nothing.
    o.address = "SOGEC\r\nOPERATION 1234\r\n\r\nBP 50\r\n";
    addOffer(o);
    // Each case writes over the same file name, and the file is read back straight after printing.
    ui::PdfFileTarget target(pdf("enveloppe.pdf"), c.unprintable);
    ASSERT_EQ(output::printEnvelope(db, 1, {c.x, c.y, c.vertical}, target, prompts),
              PrintOutcome::Printed);

    const PdfText text = readPdfText(pdf("enveloppe.pdf"));
    ASSERT_EQ(text.pages.size(), 1u);
    const double across = c.y * PointsPerCm, down = c.x * PointsPerCm;
    // Line indexes skip 2 because the doubled break in the address prints an empty line, which
    // still takes up its centimetre.
    const std::vector<std::pair<QString, int>> lines{{"SOGEC", 0}, {"OPERATION", 1}, {"BP", 3}};
    for (const auto& [word, line] : lines) {
        const PdfWord w = text.first(word);
        if (!c.vertical) {
            EXPECT_AT(w, across, down + line * PointsPerCm);
        } else {
            // Reading upwards from the starting point, lines following rightwards.
            EXPECT_NEAR(w.xMin, across + line * PointsPerCm, Tolerance) << word.toStdString();
            EXPECT_NEAR(w.yMax, down, Tolerance) << word.toStdString();
        }
    }
    // A rotated word's box is much taller than it is wide. This separates true rotation from
    // horizontal text that is merely placed in a column.
    if (c.vertical) {
        const PdfWord w = text.first("OPERATION");
        EXPECT_GT(w.yMax - w.yMin, 3 * (w.xMax - w.xMin));
    }
    // Five words in all (SOGEC, OPERATION, 1234, BP, 50): the empty line and the final break add
    // no text.
    EXPECT_EQ(text.words.size(), 5u);
}

// Two offset cases run alongside the plain ones, with non-zero left and top margins only, to show
// that the printed words still land on the same sheet positions.
INSTANTIATE_TEST_SUITE_P(
    Orientations, Envelope,
    ::testing::Values(EnvelopeCase{"horizontal", false, {}, 5, 10},
                      EnvelopeCase{"horizontalWithPrinterOffset", false, {6.35, 4.23, 0, 0}, 5, 10},
                      EnvelopeCase{"vertical", true, {}, 20, 3},
                      EnvelopeCase{"verticalWithPrinterOffset", true, {5, 7, 0, 0}, 20, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// An address made only of spaces and a break counts as no address, and offer 99 does not exist.
// Both give NothingToPrint before any file or question.
TEST_F(Printing, EnvelopeWithoutAddressOrOfferPrintsNothing) {
    OfferData o = standardOffer(1);
    o.address = "  \r\n ";
    addOffer(o);
    ui::PdfFileTarget target(pdf("enveloppe.pdf"));
    EXPECT_EQ(output::printEnvelope(db, 1, {}, target, prompts), PrintOutcome::NothingToPrint);
    EXPECT_EQ(output::printEnvelope(db, 99, {}, target, prompts), PrintOutcome::NothingToPrint);
    EXPECT_FALSE(exists(pdf("enveloppe.pdf")));
    EXPECT_TRUE(prompts.calls().isEmpty());
}

TEST(AddressLines, EachBreakEndsOneLine) {
    // A CR LF pair is one break, a lone CR or LF is a break of its own, and LF then CR is two
    // breaks, which is why "A\n\rB" gives an empty middle line. A trailing break adds no line,
    // while a leading one gives an empty first line.
    const struct {
        QString address;
        QStringList lines;
    } cases[] = {
        {"A\r\nB\r\nC", {"A", "B", "C"}},
        {"A\rB\nC", {"A", "B", "C"}},
        {"A\n\rB", {"A", "", "B"}},
        {"A\r\n\r\nB\r\n", {"A", "", "B"}},
        {"\r\nA", {"", "A"}},
        {"A", {"A"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(output::addressLines(c.address), c.lines) << c.address.toStdString();
}

// Centimetres go to device pixels through inches: 10 cm at 600 dpi is 2362.2 pixels, less the
// 50-pixel offset gives 2312. At 0.1 cm and 300 dpi, 11.8 less 12 rounds to 0.
TEST(CmToDevice, SubtractsTheOffsetAndRounds) {
    EXPECT_EQ(output::cmToDevice(2.54, 600, 0), 600);
    EXPECT_EQ(output::cmToDevice(10, 600, 50), 2312); // 2362.2 - 50
    EXPECT_EQ(output::cmToDevice(1, 300, 0), 118);    // 118.11
    EXPECT_EQ(output::cmToDevice(0.1, 300, 12), 0);   // 11.8 - 12
}

// ---------------------------------------------------------------------------
// Bank details

class BankDetails : public Printing {
protected:
    // Every bank-details test uses account number 4, created here. Its address lines are what
    // separate the page report from the ten-block one.
    void SetUp() override {
        Printing::SetUp();
        ASSERT_TRUE(db.runStatement(
            R"(insert into compte (co_nucpte,co_intit,co_nomb,co_ad1,co_ad2,co_ad3,co_rb,co_ra,co_cpte,co_cle,co_word1,co_word2) values (4,"DUPONT JEAN","Jean Dupont","1 rue Haute","75001 PARIS","CAISSE CENTRALE","30004","00001","12345678901","12","",""))"));
    }
};

// The ETATRIB report gives an A4 portrait page (595.3 × 841.9 pt) with ten copies of the same
// block. Their origins are in two columns, at 0.2 and 4.0, and five rows, from 0.2 down in steps
// of 2.0. Every word is checked at its offset inside each block.
TEST_F(BankDetails, TenBlocksInTwoColumnsOnA4) {
    ui::PdfFileTarget target(pdf("rib.pdf"));
    ASSERT_EQ(output::printBankDetails(db, "ETATRIB", 4, target, prompts), PrintOutcome::Printed);
    const PdfText text = readPdfText(pdf("rib.pdf"));
    ASSERT_EQ(text.pages.size(), 1u);
    EXPECT_NEAR(text.pages[0].width, 595.3, 1);
    EXPECT_NEAR(text.pages[0].height, 841.9, 1);

    const std::vector<PdfWord> titles = text.all("RELEVE");
    ASSERT_EQ(titles.size(), 10u);
    int block = 0;
    for (double y : {0.2, 2.2, 4.2, 6.2, 8.2}) {
        for (double x : {0.2, 4.0}) {
            // The same words appear in all ten blocks, so a match must fall within 3 points of
            // this block's expected top-left corner. If nothing matches, a dummy word far off the
            // page is returned, so EXPECT_AT fails instead of the test reading a missing element.
            auto at = [&](const QString& word, double dx, double dy) {
                for (const PdfWord& w : text.all(word))
                    if (std::abs(w.yMin - pt(y + dy)) < 3 && std::abs(w.xMin - pt(x + dx)) < 3)
                        return w;
                return PdfWord{1, word, -1000, -1000, -1000, -1000};
            };
            EXPECT_AT(at("RELEVE", 0.8, 0.1), pt(x + 0.8), pt(y + 0.1));
            EXPECT_AT(at("Titulaire", 0.3, 0.4), pt(x + 0.3), pt(y + 0.4));
            EXPECT_AT(at("Jean", 1.0, 0.4), pt(x + 1.0), pt(y + 0.4));
            EXPECT_AT(at("30004", 0.2, 1.0), pt(x + 0.2), pt(y + 1.0));
            EXPECT_AT(at("00001", 0.9, 1.0), pt(x + 0.9), pt(y + 1.0));
            EXPECT_AT(at("12345678901", 1.6, 1.0), pt(x + 1.6), pt(y + 1.0));
            EXPECT_AT(at("12", 3.0, 1.0), pt(x + 3.0), pt(y + 1.0));
            EXPECT_AT(at("Banque", 0.3, 1.2), pt(x + 0.3), pt(y + 1.2));
            EXPECT_AT(at("Guichet", 0.95, 1.2), pt(x + 0.95), pt(y + 1.2));
            EXPECT_AT(at(QString::fromUtf8("Numéro"), 1.7, 1.2), pt(x + 1.7), pt(y + 1.2));
            EXPECT_AT(at(QString::fromUtf8("Clé"), 3.06, 1.2), pt(x + 3.06), pt(y + 1.2));
            EXPECT_AT(at("Domiciliation", 0.1, 1.6), pt(x + 0.1), pt(y + 1.6));
            EXPECT_AT(at("CAISSE", 1.1, 1.6), pt(x + 1.1), pt(y + 1.6));
            ++block;
        }
    }
    // The holder's address is not on this page.
    EXPECT_TRUE(text.all("Haute").empty());
}

// The page report prints a single block moved to x = 3.9, with the holder's name and address lines
// down the left at 0.5.
TEST_F(BankDetails, OneBlockBesideTheHoldersNameAndAddress) {
    ui::PdfFileTarget target(pdf("page.pdf"));
    ASSERT_EQ(output::printBankDetails(db, "etatpage", 4, target, prompts), PrintOutcome::Printed);
    const PdfText text = readPdfText(pdf("page.pdf"));
    ASSERT_EQ(text.all("RELEVE").size(), 1u);
    EXPECT_AT(text.first("RELEVE"), pt(3.9 + 0.8), pt(0.2 + 0.1));
    EXPECT_AT(text.first("CAISSE"), pt(3.9 + 1.1), pt(0.2 + 1.6));
    // Name and address, 12-point bold, on the left.
    const std::vector<PdfWord> names = text.all("Jean");
    // "Jean" appears once in the block's holder line and once in the name on the left, so the
    // leftmost of the two is the name.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_AT(names[0].xMin < names[1].xMin ? names[0] : names[1], pt(0.5), pt(0.3));
    EXPECT_AT(text.first("1"), pt(0.5), pt(0.56));
    EXPECT_AT(text.first("75001"), pt(0.5), pt(0.8));
    const PdfWord big = text.first("Haute"), small = text.first("RELEVE");
    // The ratio of the box heights follows the ratio of the font sizes: 12-point address text
    // against the 10-point block title, so about 1.2.
    EXPECT_NEAR((big.yMax - big.yMin) / (small.yMax - small.yMin), 12.0 / 10.0, 0.05);
}

// One call uses an account that does not exist, and the other a report name that is not a
// bank-details layout. Neither creates the file or asks anything.
TEST_F(BankDetails, MissingAccountOrReportPrintsNothing) {
    ui::PdfFileTarget target(pdf("rib.pdf"));
    EXPECT_EQ(output::printBankDetails(db, "etatrib", 5, target, prompts),
              PrintOutcome::NothingToPrint);
    EXPECT_EQ(output::printBankDetails(db, "etatfacture", 4, target, prompts),
              PrintOutcome::NothingToPrint);
    EXPECT_FALSE(exists(pdf("rib.pdf")));
    EXPECT_TRUE(prompts.calls().isEmpty());
}

// ---------------------------------------------------------------------------
// Offer lists

struct Column {
    // The parameter names the column's field, as understood by shown(). left is the column's left
    // edge in inches. secondLine marks the fields printed on a row's second line.
    const char* parameter;
    double left;
    bool secondLine = false;
};

// Each case describes one list layout: its paper size, how many rows fit on a page, where each row
// starts, and where the titles and columns go.
struct ListCase {
    const char* name;
    ListKind kind;
    double width, height; // paper in points
    int rows;
    std::function<double(int)> firstLineTop; // of row r, inches
    // The distance in inches from a row's first line down to its second line; it is 0 for layouts
    // that print one line per row.
    double secondLineBelow;
    std::vector<std::pair<const char*, double>> titles; // first word, left (Type is centred)
    double titleTop;
    std::vector<Column> columns;
};

// The frame tops of a detailed-list page in inches, one per row (21 rows), indexed by row − 1. The
// spacing is uneven, so it is a table rather than a formula.
const std::vector<double> report3Frames{1.07, 1.52, 1.99, 2.43, 2.87, 3.30, 3.75,
                                        4.22, 4.66, 5.10, 5.55, 6.00, 6.47, 6.91,
                                        7.35, 7.79, 8.24, 8.71, 9.15, 9.60, 10.06};

// Simple and Detailed print on 612 × 792 pt paper; the Large kinds on A4 landscape (841.9 ×
// 595.3). Simple rows step 0.2 in from 1.14, and LargeSimple rows step 0.2807 in. Detailed rows
// start 0.07 in below their frame, and LargeDetailed frames are 0.75 in apart.
const ListCase listCases[] = {
    {"Simple",
     ListKind::Simple,
     612,
     792,
     46,
     [](int r) { return 1.14 + 0.2 * (r - 1); },
     0,
     {{"Marque", 1.0056}, {"Produit", 2.55}, {"Achat", 4.37}, {"Date", 4.97}, {"Pr.", 7.54}},
     0.7139,
     {{"ctype", 0.2444},
      {"cmarque", 1.0},
      {"cproduit", 2.5},
      {"achat", 4.42},
      {"datefin", 4.82},
      {"codebarre", 5.82},
      {"preuveachat", 7.61}}},
    {"Detailed",
     ListKind::Detailed,
     612,
     792,
     21,
     [](int r) { return report3Frames[r - 1] + 0.07; },
     0.2,
     {{"Marque", 0.9056}, {"Produit", 2.65}, {"Date", 5.47}, {"Nb", 6.67}, {"Pr.", 7.54}},
     0.7139,
     {{"ctype", 0.2444},
      {"cmarque", 0.9},
      {"cproduit", 2.6},
      {"datefin", 5.52},
      {"achat", 7.02},
      {"preuveachat", 7.56},
      {"ccbentier", 0.3, true},
      {"crayon", 6.52, true}}},
    {"LargeSimple",
     ListKind::LargeSimple,
     841.9,
     595.3,
     25,
     [](int r) { return 1.1417 + 0.2807 * (r - 1); },
     0,
     {{"Marque", 1.0056},
      {"Produit", 2.95},
      {"Achat", 6.17},
      {"Date", 7.05},
      {"Code", 8.57},
      {"Pr.", 10.69}},
     0.7139,
     {{"ctype", 0.0844},
      {"cmarque", 0.8},
      {"cproduit", 2.98},
      {"achat", 6.22},
      {"datefin", 7.04},
      {"codebarre", 8.59},
      {"preuveachat", 10.9}}},
    {"LargeDetailed",
     ListKind::LargeDetailed,
     841.9,
     595.3,
     9,
     [](int r) { return 1.07 + 0.75 * (r - 1) + 0.07; },
     0.32,
     {{"Marque", 1.0056}, {"Produit", 3.35}, {"Date", 8.17}, {"Nb", 9.88}, {"Pr.", 10.84}},
     0.6139,
     {{"ctype", 0.1444},
      {"cmarque", 0.9},
      {"cproduit", 3.3},
      {"datefin", 8.08},
      {"achat", 9.89},
      {"preuveachat", 10.66},
      {"ccbentier", 0.3, true},
      {"crayon", 7.62, true}}},
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

// The first word a column shows for offer n.
QString shown(const char* parameter, int n) {
    const OfferData o = standardOffer(n);
    const QString p = parameter;
    if (p == "ctype") return o.type;
    if (p == "cmarque") return o.brand;
    if (p == "cproduit") return o.product;
    if (p == "achat") return QString::number(o.purchases);
    if (p == "datefin") return "31/12/2026";
    if (p == "codebarre") return o.barcode;
    if (p == "preuveachat") return o.proof == "O" ? "OUI" : "NON";
    if (p == "ccbentier") return o.barcodes.section("\r\n", 0, 0);
    if (p == "crayon") return o.shelf;
    return {};
}

// The word with this text whose top is nearest `top` (points), on the page.
PdfWord wordNear(const PdfText& text, const QString& word, int page, double top) {
    PdfWord best{page, word, -1000, -1000, -1000, -1000};
    for (const PdfWord& w : text.all(word, page))
        if (std::abs(w.yMin - top) < std::abs(best.yMin - top)) best = w;
    return best;
}

// Counts printed rows by the brand's shape, which is three characters: 'M' and then a digit, as in
// M13.
int brandsOn(const PdfText& text, int page) {
    int n = 0;
    for (const QString& w : text.pageWords(page))
        if (w.size() == 3 && w.startsWith('M') && w[1].isDigit()) ++n;
    return n;
}

class OfferList : public Printing, public ::testing::WithParamInterface<ListCase> {};

TEST_P(OfferList, PagesPaperTitlesAndEveryColumnWhereTheLayoutPutsThem) {
    const ListCase& c = GetParam();
    const int offers = 50;
    addStandardOffers(offers);
    ui::PdfFileTarget target(pdf("liste.pdf"));
    ASSERT_EQ(
        output::printOfferList(db, c.kind, false, {"", " order by o_nuoffre"}, target, prompts),
        PrintOutcome::Printed);
    EXPECT_TRUE(prompts.calls().isEmpty());

    const PdfText text = readPdfText(pdf("liste.pdf"));
    // The page count is rounded up: 50 offers at 46 rows a page gives 2 pages, at 21 gives 3, at
    // 25 gives 2, and at 9 gives 6. The last page holds whatever remains, for example 50 − 45 = 5
    // for LargeDetailed.
    const int pages = (offers + c.rows - 1) / c.rows;
    ASSERT_EQ(static_cast<int>(text.pages.size()), pages);
    for (const PdfPageSize& p : text.pages) {
        EXPECT_NEAR(p.width, c.width, 1);
        EXPECT_NEAR(p.height, c.height, 1);
    }
    for (int page = 1; page <= pages; ++page)
        EXPECT_EQ(brandsOn(text, page), page < pages ? c.rows : offers - (pages - 1) * c.rows);

    // Header of every page.
    for (int page : {1, pages}) {
        EXPECT_NEAR(text.first("LISTE", page).yMin, pt(0.2), Tolerance);
        const PdfWord type = text.first("Type", page);
        // The Type title is centred rather than left-aligned, so its box's midpoint is checked at
        // 0.4 in.
        EXPECT_NEAR((type.xMin + type.xMax) / 2, pt(0.15 + 0.25), Tolerance);
        EXPECT_NEAR(type.yMin, pt(c.titleTop), Tolerance);
        for (const auto& [word, left] : c.titles)
            EXPECT_AT(text.first(word, page), pt(left), pt(c.titleTop));
    }
    // "LISTE DES OFFRES " is centred in 2.05 to 6.45 in.
    const double titleCentre = (text.first("LISTE").xMin + text.first("OFFRES").xMax) / 2;
    EXPECT_NEAR(titleCentre, pt(2.05 + 2.2), 4);

    // First and last row of the first page, first row of the last page.
    const std::vector<std::pair<int, int>> checked{{1, 1}, {1, c.rows}, {pages, 1}};
    for (const auto& [page, r] : checked) {
        const int n = (page - 1) * c.rows + r;
        for (const Column& col : c.columns) {
            // Fields on the second line are searched for lower down, by the layout's gap between
            // lines.
            const double top = pt(c.firstLineTop(r) + (col.secondLine ? c.secondLineBelow : 0));
            const PdfWord w = wordNear(text, shown(col.parameter, n), page, top);
            SCOPED_TRACE(std::string(col.parameter) + " of offer " + std::to_string(n));
            EXPECT_AT(w, pt(col.left), top);
        }
    }
}

// A brand as long as its field, in wide letters, beside an empty product: on
// the printed page nothing of it reaches past its column. Read from the page
// as drawn (a clipped word is still whole in the PDF's text).
TEST_P(OfferList, ALongBrandStaysInsideItsColumn) {
    // The column widths in inches for each kind, so the test knows where the brand's field ends.
    const ListCase& c = GetParam();
    const std::map<std::string, double> brandWidth{
        {"Simple", 1.4}, {"Detailed", 1.7}, {"LargeSimple", 2.06}, {"LargeDetailed", 2.3}};
    double brandLeft = 0, productLeft = 0;
    for (const Column& col : c.columns) {
        if (std::string(col.parameter) == "cmarque") brandLeft = col.left;
        if (std::string(col.parameter) == "cproduit") productLeft = col.left;
    }
    const double brandRight = brandLeft + brandWidth.at(c.name);
    OfferData o = standardOffer(1);
    // Thirty wide letters are more than any brand column can hold. With the product left empty,
    // any ink to the right of the brand column can only come from an overflowing brand.
    o.brand = QString("W").repeated(30);
    o.product = "";
    addOffer(o);
    ui::PdfFileTarget target(pdf("liste.pdf"));
    ASSERT_EQ(
        output::printOfferList(db, c.kind, false, {"", " order by o_nuoffre"}, target, prompts),
        PrintOutcome::Printed);

    const int dpi = 150;
    const double top = c.firstLineTop(1);
    // Renders a horizontal strip 0.08 in high, across the middle of row 1's first line, and counts
    // pixels darker than grey 160. The text layer cannot be used here, because a clipped word is
    // still whole in it.
    auto inkIn = [&](double left, double right) {
        const QImage area =
            renderPdfArea(pdf("liste.pdf"), 1, dpi, QRectF(left, top + 0.04, right - left, 0.08));
        EXPECT_FALSE(area.isNull());
        int dark = 0;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                if (qGray(area.pixel(x, y)) < 160) ++dark;
        return dark;
    };
    // The strip stops 0.1 in short of both edges so that column rules or borders are not counted
    // as the brand.
    EXPECT_GT(inkIn(brandLeft + 0.1, brandRight - 0.1), 0) << "the brand is drawn on that line";
    EXPECT_EQ(inkIn(brandRight + 0.02, productLeft + 1.0), 0) << "past the brand's column";
}

INSTANTIATE_TEST_SUITE_P(Kinds, OfferList, ::testing::ValuesIn(listCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Printing, BarcodeListHoldsOnlyOffersWithABarcodeTwelveAPageInTheGivenOrder) {
    // With criteria above 3, listed in descending order, 26 offers from 29 down to 4 remain;
    // dropping 20 and 10 leaves 24, which fill two pages of 12.
    addStandardOffers(30); // 10, 20 and 30 have no barcode
    ui::PdfFileTarget target(pdf("codes.pdf"));
    ASSERT_EQ(output::printOfferList(db, ListKind::Barcodes, false,
                                     {"o_nuoffre>3", " order by o_nuoffre desc"}, target, prompts),
              PrintOutcome::Printed);
    const PdfText text = readPdfText(pdf("codes.pdf"));
    ASSERT_EQ(text.pages.size(), 2u); // 24 offers from 29 down to 4
    EXPECT_NEAR(text.pages[0].width, 612, 1);
    EXPECT_NEAR(text.pages[0].height, 792, 1);
    // Cell k: column (k - 1) mod 3, row (k - 1) div 3; its label under the barcode.
    const double lefts[] = {0.5, 3.0, 5.5}, tops[] = {1.7, 4.2, 6.6, 9.1};
    // Page 1 in descending order, with 20 skipped because it has no barcode.
    const int expected[] = {29, 28, 27, 26, 25, 24, 23, 22, 21, 19, 18, 17};
    for (int k = 1; k <= 12; ++k) {
        // For example, cell 5 is column 1 and row 1, so its label is at 3.0 in across and 4.2 in
        // down.
        const int column = (k - 1) % 3, row = (k - 1) / 3;
        const PdfWord label = text.first(standardOffer(expected[k - 1]).brand);
        SCOPED_TRACE("cell " + std::to_string(k));
        EXPECT_AT(label, pt(k == 7 ? 0.6 : lefts[column]), pt(tops[row]));
    }
    // M20 has no barcode, and M03 falls outside the criteria.
    EXPECT_TRUE(text.all("M20").empty());
    EXPECT_TRUE(text.all("M03").empty());
    EXPECT_FALSE(text.first(QString::fromUtf8("Palvoritenda")).xMin < 0);
    EXPECT_AT(text.first("Palvoritenda", 2), pt(0.2), pt(10.3));
}

TEST_F(Printing, NoDateEndsShowBlankAndTheStatementFollowsTheCriteria) {
    // Offers 1–12 all carry the standard end date; offer 13 is given no date. The criteria keep
    // 11, 12 and 13 only.
    addStandardOffers(12);
    OfferData undated = standardOffer(13);
    undated.end = store::noDate();
    addOffer(undated);
    ui::PdfFileTarget target(pdf("liste.pdf"));
    ASSERT_EQ(output::printOfferList(db, ListKind::Simple, false,
                                     {"o_nuoffre>10", " order by o_marque desc"}, target, prompts),
              PrintOutcome::Printed);
    const PdfText text = readPdfText(pdf("liste.pdf"));
    // Only offers 11 and 12 show the date. Offer 13 leaves the field empty rather than printing
    // any stored date.
    EXPECT_EQ(text.all("31/12/2026").size(), 2u);
    EXPECT_TRUE(text.all("1/1/1990").empty());
    // M13 first, then M12, M11.
    EXPECT_LT(text.first("M13").yMin, text.first("M12").yMin);
    EXPECT_LT(text.first("M12").yMin, text.first("M11").yMin);
    EXPECT_EQ(brandsOn(text, 1), 3);
}

// Whether a page rendered at `dpi` has a dark pixel near (x, y) inches.
bool darkNear(const QImage& page, double x, double y, int dpi) {
    const int cx = qRound(x * dpi), cy = qRound(y * dpi);
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (qGray(page.pixel(cx + dx, cy + dy)) < 160) return true;
    return false;
}

TEST_F(Printing, LastPageOfADetailedListFramesOnlyItsRows) {
    // Twenty-three offers split as 21 + 2 in the detailed list and 9 + 9 + 5 in the large detailed
    // list. This is why the last pages frame 2 and 5 rows.
    addStandardOffers(23);
    const int dpi = 100;
    struct Case {
        ListKind kind;
        QString condition;
        int pages, framedOnLast, rows;
        std::function<double(int)> frameTop;
        double frameLeft, frameHeight;
    } cases[] = {
        {ListKind::Detailed, "", 2, 2, 21, [](int r) { return report3Frames[r - 1]; }, 0.17, 0.4},
        // The same list again, shorter: all frames of a full first page come back.
        {ListKind::Detailed, "o_nuoffre<=21", 1, 21, 21, [](int r) { return report3Frames[r - 1]; },
         0.17, 0.4},
        {ListKind::LargeDetailed, "", 3, 5, 9, [](int r) { return 1.07 + 0.75 * (r - 1); }, 0.17,
         0.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition.toStdString() + " kind " + std::to_string(int(c.kind)));
        // Each case gets its own file from its kind and the length of its condition. For example,
        // the two Detailed cases give lengths 0 and 13, so no case reads another's output.
        const QString path =
            pdf(QString("cadres%1-%2.pdf").arg(int(c.kind)).arg(c.condition.size()));
        ui::PdfFileTarget target(path);
        ASSERT_EQ(output::printOfferList(db, c.kind, false, {c.condition, " order by o_nuoffre"},
                                         target, prompts),
                  PrintOutcome::Printed);
        ASSERT_EQ(pdfPageCount(path), c.pages);
        const QImage last = renderPdfPage(path, c.pages, dpi);
        ASSERT_FALSE(last.isNull());
        for (int r = 1; r <= c.rows; ++r) {
            // The frame's left edge halfway down the row.
            const bool framed = darkNear(last, c.frameLeft, c.frameTop(r) + c.frameHeight / 2, dpi);
            EXPECT_EQ(framed, r <= c.framedOnLast) << "row " << r;
        }
        // A full earlier page still frames its last row, which shows that the blank slots come
        // from the page being last.
        if (c.pages > 1) {
            const QImage first = renderPdfPage(path, 1, dpi);
            EXPECT_TRUE(darkNear(first, c.frameLeft, c.frameTop(c.rows) + c.frameHeight / 2, dpi));
        }
    }
}

// Counts pixels of a word's box that are clearly red and clearly green.
std::pair<int, int> redAndGreen(const QImage& page, const PdfWord& w, int dpi) {
    int red = 0, green = 0;
    const double s = dpi / 72.0;
    for (int y = int(w.yMin * s); y <= int(w.yMax * s); ++y)
        for (int x = int(w.xMin * s); x <= int(w.xMax * s); ++x) {
            const QColor c = page.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 90 && c.blue() < 90) ++red;
            if (c.red() < 60 && c.green() > 80 && c.green() < 170 && c.blue() < 60) ++green;
        }
    return {red, green};
}

TEST_F(Printing, DetailedListsShowBrandAndProductRedWithProofOfPurchaseGreenWithout) {
    addStandardOffers(4);
    const int dpi = 150;
    for (ListKind kind : {ListKind::Detailed, ListKind::LargeDetailed}) {
        const QString path = pdf(QString("couleurs%1.pdf").arg(int(kind)));
        ui::PdfFileTarget target(path);
        ASSERT_EQ(
            output::printOfferList(db, kind, false, {"", " order by o_nuoffre"}, target, prompts),
            PrintOutcome::Printed);
        const PdfText text = readPdfText(path);
        const QImage page = renderPdfPage(path, 1, dpi);
        ASSERT_FALSE(page.isNull());
        for (int n = 1; n <= 4; ++n) {
            // Odd-numbered standard offers are taken as the ones with proof of purchase, so their
            // brand and product must be red, and the others green.
            const bool proof = n % 2;
            for (const QString& word : {standardOffer(n).brand, standardOffer(n).product}) {
                const auto [red, green] = redAndGreen(page, text.first(word), dpi);
                SCOPED_TRACE(word.toStdString() + " kind " + std::to_string(int(kind)));
                // More than five pixels of the expected colour and none of the other, so the two
                // colours cannot be mixed on the same word.
                EXPECT_GT(proof ? red : green, 5);
                EXPECT_EQ(proof ? green : red, 0);
            }
            // The other columns stay black.
            const auto [red, green] = redAndGreen(page, text.first(standardOffer(n).shelf), dpi);
            EXPECT_EQ(red + green, 0);
        }
    }
}

// ---------------------------------------------------------------------------
// Pause between pages, nothing to print

TEST_F(Printing, PauseAsksAfterEveryPageButTheLastOnPaperOnly) {
    // Fifty offers at 21 a page give three pages, so two questions are asked, one after each page
    // except the last.
    addStandardOffers(50); // three pages of the detailed list
    const output::OfferSelection all{"", " order by o_nuoffre"};
    const QString question = "Cliquez sur 'Oui' pour continuer ou 'Non' pour arreter l'impression";
    {
        // The third argument makes this file target behave as paper, which is the only case where
        // the pause asks anything.
        ui::PdfFileTarget paper(pdf("oui.pdf"), {}, true);
        prompts.answerYesNo(true);
        prompts.answerYesNo(true);
        ASSERT_EQ(output::printOfferList(db, ListKind::Detailed, true, all, paper, prompts),
                  PrintOutcome::Printed);
        EXPECT_EQ(pdfPageCount(pdf("oui.pdf")), 3);
        ASSERT_EQ(prompts.calls().size(), 2);
        EXPECT_EQ(prompts.calls()[0].kind, ui::ScriptedPrompts::Kind::YesNo);
        EXPECT_EQ(prompts.calls()[0].caption, QString("Continuer l'impression"));
        EXPECT_EQ(prompts.calls()[0].text, question);
        EXPECT_EQ(prompts.calls()[0].icon, ui::PromptIcon::Question);
        // No question was asked beyond the two answers that were scripted.
        EXPECT_EQ(prompts.unscripted(), 0);
    }
    {
        prompts.clear();
        ui::PdfFileTarget paper(pdf("non.pdf"), {}, true);
        // A No after the first page stops the job: one page is printed, and it is still reported
        // as Printed.
        prompts.answerYesNo(false);
        ASSERT_EQ(output::printOfferList(db, ListKind::Detailed, true, all, paper, prompts),
                  PrintOutcome::Printed);
        EXPECT_EQ(pdfPageCount(pdf("non.pdf")), 1);
        EXPECT_EQ(prompts.calls().size(), 1);
    }
    {
        // A file is not paper: no question.
        prompts.clear();
        ui::PdfFileTarget file(pdf("fichier.pdf"));
        ASSERT_EQ(output::printOfferList(db, ListKind::Detailed, true, all, file, prompts),
                  PrintOutcome::Printed);
        EXPECT_EQ(pdfPageCount(pdf("fichier.pdf")), 3);
        EXPECT_TRUE(prompts.calls().isEmpty());
    }
}

TEST_F(Printing, AListWithoutOffersPrintsNothing) {
    // Three offers, so the criteria above 3 select none, whatever the kind.
    addStandardOffers(3);
    ui::PdfFileTarget target(pdf("vide.pdf"));
    EXPECT_EQ(
        output::printOfferList(db, ListKind::Simple, false, {"o_nuoffre>3", ""}, target, prompts),
        PrintOutcome::NothingToPrint);
    // Offer 10 is the only one without a barcode.
    EXPECT_EQ(
        output::printOfferList(db, ListKind::Barcodes, false, {"o_nuoffre>3", ""}, target, prompts),
        PrintOutcome::NothingToPrint);
    // A statement the engine refuses leaves the list empty.
    EXPECT_EQ(output::printOfferList(db, ListKind::Simple, false, {"o_nexiste_pas=1", ""}, target,
                                     prompts),
              PrintOutcome::NothingToPrint);
    // None of the three calls created the file.
    EXPECT_FALSE(exists(pdf("vide.pdf")));
}

} // namespace
