#include "support/qtprint.h"
#include "ui/gradient.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct BandCase {
    int band;
    int r, g, b;
};

// Worked by hand from start 241,255,223 and end 235,254,171; the green channel
// of band 128 (-0.502) shows that negative steps round to the nearest too.
TEST(Gradient, WindowBandColours) {
    const BandCase cases[] = {
        {0, 241, 255, 223},   {1, 241, 255, 223},   {64, 239, 255, 210},
        {128, 238, 254, 197}, {200, 236, 254, 182}, {255, 235, 254, 171},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.band);
        EXPECT_EQ(ui::windowGradient().bandColor(c.band), QColor(c.r, c.g, c.b));
    }
}

// Black to white makes band i grey i, so each row tells which band painted it.
int bandAtRow(const QImage& img, int row) {
    return qRed(img.pixel(1, row));
}

TEST(Gradient, RowsOfEachBandAreRoundedProportions) {
    ui::Gradient grey(QColor(0, 0, 0), QColor(255, 255, 255));
    struct RowCase {
        int height, row, band;
    };
    const RowCase cases[] = {
        {627, 0, 0}, {627, 1, 0}, {627, 2, 1},    {627, 626, 255},
        {100, 0, 1}, {100, 1, 3}, {100, 50, 129}, {100, 99, 254}, // short windows skip bands
        {512, 0, 0}, {512, 1, 0}, {512, 2, 1},    {512, 511, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("height %1 row %2").arg(c.height).arg(c.row).toStdString());
        QImage img(3, c.height, QImage::Format_RGB32);
        img.fill(Qt::red);
        QPainter p(&img);
        grey.paint(p, img.rect());
        p.end();
        EXPECT_EQ(bandAtRow(img, c.row), c.band);
    }
}

TEST(Gradient, PaintsBehindAWindowFromTopToBottom) {
    QWidget w;
    w.resize(200, 300);
    ui::paintGradientBehind(&w);
    QImage img = w.grab().toImage();
    ASSERT_EQ(img.height(), 300);
    EXPECT_EQ(QColor(img.pixel(10, 0)), QColor(241, 255, 223));
    EXPECT_EQ(QColor(img.pixel(190, 299)), QColor(235, 254, 171));
    EXPECT_EQ(QColor(img.pixel(100, 150)), ui::windowGradient().bandColor(128));
}

TEST(Gradient, MulDivRoundsHalvesAwayFromZero) {
    EXPECT_EQ(ui::mulDivRounded(1, 128, 256), 1);
    EXPECT_EQ(ui::mulDivRounded(-1, 128, 256), -1);
    EXPECT_EQ(ui::mulDivRounded(-1, 127, 255), 0);
    EXPECT_EQ(ui::mulDivRounded(-1, 128, 255), -1);
}

} // namespace
