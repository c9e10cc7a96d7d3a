// EAN-13 symbols: check digits, refusal of texts that are no EAN-13, the
// symbol's size on the page, and every printed symbol read back by an
// independent reader (zbarimg) to its digits.

#include "output/documents.h"
#include "output/ean13.h"
#include "output/layout.h"
#include "output/renderer.h"
#include "printfixture.h"

#include <QImage>
#include <QPainter>

namespace {

using namespace testsupport;

TEST(Ean13, ChecksDigitsAndRefusesAnyOtherText) {
    const struct {
        QString text;
        QString digits; // empty: no symbol
    } cases[] = {
        {"400638133393", "4006381333931"},  // check digit computed
        {"4006381333931", "4006381333931"}, // right check digit
        {"4006381333932", ""},              // wrong check digit
        {"5449000000996", "5449000000996"},
        {"000000000000", "0000000000000"},
        {"96385074", ""}, // an EAN-8 is not drawn as a wrong EAN-13
        {"40063813339", ""},
        {"40063813339312", ""},
        {"40063813A393", ""},
        {"4006381 33393", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto symbol = output::encodeEan13(c.text);
        SCOPED_TRACE(c.text.toStdString());
        if (c.digits.isEmpty()) {
            EXPECT_FALSE(symbol);
            continue;
        }
        ASSERT_TRUE(symbol);
        EXPECT_EQ(symbol->digits, c.digits);
        // 95 modules: 30 bars, the six of the three guards longer.
        ASSERT_EQ(symbol->bars.size(), 30u);
        EXPECT_EQ(symbol->bars.front().module, 0);
        EXPECT_EQ(symbol->bars.back().module + symbol->bars.back().modules, 95);
        int guards = 0;
        for (const auto& b : symbol->bars)
            guards += b.guard;
        EXPECT_EQ(guards, 6);
        ASSERT_EQ(symbol->texts.size(), 3u);
        EXPECT_EQ(symbol->texts[0].text + symbol->texts[1].text + symbol->texts[2].text, c.digits);
    }
}

// Dark runs along a pixel row between two x positions.
std::vector<std::pair<int, int>> darkRuns(const QImage& img, int y, int from, int to) {
    std::vector<std::pair<int, int>> runs;
    bool inRun = false;
    for (int x = from; x <= to; ++x) {
        const bool dark = qGray(img.pixel(x, y)) < 128;
        if (dark && !inRun) runs.push_back({x, x});
        if (dark) runs.back().second = x;
        inRun = dark;
    }
    return runs;
}

bool blank(const QImage& img, QRect area) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(img.pixel(x, y)) < 200) return false;
    return true;
}

TEST_F(Printing, EveryPrintedBarcodeScansToItsDigitsAtItsSize) {
    // Cells in offer order; the invalid ones draw nothing at all.
    const QStringList codes{
        "4006381333931", "301762042200", "3017620422004", "5449000000996",
        "ABC1234567890", "96385074",     eanFor(7),       eanFor(8).insert(1, ' ').insert(8, ' '),
        eanFor(9),       eanFor(10),     eanFor(11),      eanFor(12)};
    for (int n = 1; n <= codes.size(); ++n) {
        OfferData o = standardOffer(n);
        o.barcode = codes[n - 1];
        addOffer(o);
    }
    ui::PdfFileTarget target(pdf("codes.pdf"));
    ASSERT_EQ(output::printOfferList(db, output::ListKind::Barcodes, false,
                                     {"", " order by o_nuoffre"}, target, prompts),
              output::PrintOutcome::Printed);

    QStringList expected{"EAN-13:4006381333931", "EAN-13:3017620422003", "EAN-13:5449000000996"};
    for (int n = 7; n <= 12; ++n)
        expected << "EAN-13:" + eanFor(n);
    expected.sort();
    EXPECT_EQ(decodeBarcodes(pdf("codes.pdf"), 1), expected);

    // Human-readable digits under the bars: the first alone, then two halves.
    const PdfText text = readPdfText(pdf("codes.pdf"));
    const PdfWord left = text.first("006381"), right = text.first("333931");
    EXPECT_GT(left.xMin, pt(0.5 + 3 * 0.016));
    EXPECT_LT(left.xMax, pt(0.5 + 46 * 0.016));
    EXPECT_GT(right.xMin, pt(0.5 + 50 * 0.016));
    EXPECT_LT(right.xMax, pt(0.5 + 92 * 0.016));
    EXPECT_GT(left.yMin, pt(0.5 + 0.9));
    EXPECT_LT(text.first("4").xMax, pt(0.5));

    // Cell 2 (Left 3.0, Top 0.5): 95 modules of 0.016 in, bars 1.0 in high,
    // the guards 5 modules longer.
    const int dpi = 600;
    const QImage page = renderPdfArea(pdf("codes.pdf"), 1, dpi, QRectF(0, 0, 8.5, 3.0));
    ASSERT_FALSE(page.isNull());
    const auto runs = darkRuns(page, dpi * 1.0, dpi * 2.8, dpi * 4.8);
    ASSERT_EQ(runs.size(), 30u);
    EXPECT_NEAR(runs.front().first, 3.0 * dpi, 2);
    EXPECT_NEAR(runs.back().second + 1, (3.0 + 95 * 0.016) * dpi, 2);
    EXPECT_EQ(darkRuns(page, dpi * 1.505, dpi * 2.8, dpi * 4.8).size(), 6u);
    const int guardColumn = qRound((3.0 + 0.008) * dpi);
    int top = -1, bottom = -1;
    for (int y = dpi * 0.3; y < dpi * 1.7; ++y)
        if (qGray(page.pixel(guardColumn, y)) < 128) {
            if (top < 0) top = y;
            bottom = y;
        }
    EXPECT_NEAR(top, 0.5 * dpi, 2);
    EXPECT_NEAR(bottom + 1, (0.5 + 1.0 + 5 * 0.016) * dpi, 2);

    // Cells 3, 5 and 6 hold no symbol, not even digits.
    const double lefts[] = {0.5, 3.0, 5.5};
    const QImage middle = renderPdfArea(pdf("codes.pdf"), 1, 150, QRectF(0, 0, 8.5, 5.0));
    ASSERT_FALSE(middle.isNull());
    for (int k : {3, 5, 6}) {
        const double x = lefts[(k - 1) % 3], y = k <= 3 ? 0.5 : 3.0;
        EXPECT_TRUE(blank(middle, QRect(150 * (x - 0.3), 150 * y, 150 * 1.9, 150 * 1.15)))
            << "cell " << k;
    }
}

TEST(Renderer, DrawsOnAnImageAsOnPaper) {
    // The same layout on a plain image: the symbols still scan.
    const output::Layout* layout = output::findLayout("REPORT1");
    ASSERT_TRUE(layout);
    const int dpi = 300;
    QImage image(8.5 * dpi, 11 * dpi, QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    output::Filling filling;
    QStringList expected;
    for (int k = 1; k <= 12; ++k) {
        filling.set(QString("CB%1").arg(k), eanFor(100 + k));
        expected << "EAN-13:" + eanFor(100 + k);
    }
    {
        QPainter painter(&image);
        output::renderPage(painter, *layout, filling);
    }
    TempDir dir;
    const QString png = QString::fromStdString((dir / "page.png").string());
    ASSERT_TRUE(image.save(png));
    QStringList decoded = runTool("zbarimg", {"-q", png}).split('\n', Qt::SkipEmptyParts);
    decoded.sort();
    expected.sort();
    EXPECT_EQ(decoded, expected);
}

} // namespace
