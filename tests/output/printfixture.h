#pragma once
// A data folder with accounts and offers, the scripted prompts, and PDF
// files in a temporary folder for the documents to go to.

#include "output/ean13.h"
#include "pdfreader.h"
#include "store/database.h"
#include "store/literals.h"
#include "support/qtprint.h"
#include "support/result.h"
#include "support/tempdir.h"
#include "ui/printtarget.h"
#include "ui/scripted.h"

#include <QDate>
#include <QFile>
#include <QFont>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace testsupport {

struct OfferData {
    int number;
    QString type = "ODR";
    QString brand;
    QString product;
    QString barcode;
    QDate end = QDate(2026, 12, 31);
    QString proof = "O";
    QString barcodes; // o_cbcomp
    QString shelf;
    int purchases = 0;
    QString address;
};

// A valid EAN-13 (check digit included) made from a number.
inline QString eanFor(int n) {
    const QString twelve = QString("300000%1").arg(n, 6, 10, QChar('0'));
    return twelve + QString::number(output::ean13CheckDigit(twelve));
}

// Offer n of the standard set: brand "Mnn", product "Pnn", a barcode except
// every tenth offer, proof of purchase for odd numbers.
inline OfferData standardOffer(int n) {
    OfferData o;
    o.number = n;
    o.type = n % 3 ? "ODR" : "SOR";
    o.brand = QString("M%1").arg(n, 2, 10, QChar('0'));
    o.product = QString("P%1").arg(n, 2, 10, QChar('0'));
    o.barcode = n % 10 ? eanFor(n) : QString();
    o.proof = n % 2 ? "O" : "N";
    o.barcodes = QString("C%1A\r\nC%1B").arg(n, 2, 10, QChar('0'));
    o.shelf = QString("R%1").arg(n, 2, 10, QChar('0'));
    o.purchases = n % 4;
    return o;
}

class Printing : public ::testing::Test {
protected:
    TempDir dir;
    QString folder = QString::fromStdString(dir.path().string()) + "/";
    store::Database db{folder};
    ui::ScriptedPrompts prompts;

    void SetUp() override {
        db.reopenTables();
        // The layouts are measured in Arial; a face of other widths runs
        // neighbouring items together and the words read back differ.
        const QString face = QFontInfo(QFont("Arial")).family();
        if (!QStringList{"Arial", "Liberation Sans", "Arimo", "Nimbus Sans"}.contains(face))
            ADD_FAILURE() << "Arial is drawn with " << face.toStdString()
                          << ": install fonts-liberation (scripts/deps.sh)";
    }

    QString pdf(const QString& name) const { return folder + name; }
    bool exists(const QString& path) const { return QFile::exists(path); }

    void addOffer(const OfferData& o) {
        using store::textLiteral;
        ASSERT_TRUE(testsupport::ok(db.runStatement(
            QString("insert into offre (o_nuoffre,o_type,o_marque,o_produit,o_cb,o_datedeb,"
                    "o_datefin,o_conditi,o_adresse,o_preuve,o_gestion,o_fraisp,o_numzelt,"
                    "o_nbachat,o_cbcomp,o_top,o_rayon) values (%1,%2,%3,%4,%5,%6,%7,\"\",%8,%9,"
                    "\"SOGEC\",\"N\",0,%10,%11,\"\",%12)")
                .arg(o.number)
                .arg(textLiteral(o.type), textLiteral(o.brand), textLiteral(o.product),
                     textLiteral(o.barcode), store::dateLiteral(QDate(2026, 1, 1)),
                     store::dateLiteral(o.end), textLiteral(o.address), textLiteral(o.proof))
                .arg(o.purchases)
                .arg(textLiteral(o.barcodes), textLiteral(o.shelf)))));
    }
    void addStandardOffers(int count) {
        for (int n = 1; n <= count; ++n)
            addOffer(standardOffer(n));
    }
};

// Positions in points, within a tenth of a millimetre or so.
constexpr double Tolerance = 0.4;

#define EXPECT_AT(word, left, top)                                                                 \
    do {                                                                                           \
        EXPECT_NEAR((word).xMin, (left), testsupport::Tolerance) << (word).text.toStdString();     \
        EXPECT_NEAR((word).yMin, (top), testsupport::Tolerance) << (word).text.toStdString();      \
    } while (0)

} // namespace testsupport
