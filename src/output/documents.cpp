/*
 * Reads an offer's address, an account's bank details or a selection of offers through the
 * database, then hands one print job to the target and turns its result into a PrintOutcome. The
 * envelope paints its lines itself at positions converted from centimetres. Bank details fill one
 * Filling that printReport renders once. Offer lists read every row first, then paint pages of
 * rowsPerPage slots, each from a fresh Filling. A statement that throws is logged and ends as
 * NothingToPrint; for lists it leaves the list empty, which has the same outcome.
 */
#include "output/documents.h"

#include "output/layout.h"
#include "output/renderer.h"
#include "output/statements.h"
#include "store/database.h"
#include "store/dates.h"
#include "store/text.h"
#include "ui/printtarget.h"
#include "ui/prompts.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

#include <cmath>
#include <exception>
#include <vector>

namespace output {

namespace {

// Colours of brand and product on detailed lists: red when the offer needs a proof of purchase
// ("OUI"), green otherwise.
const QColor proofRequired(255, 0, 0);
const QColor noProof(0, 128, 0);

// A report of one page, filled once.
PrintOutcome printReport(const Layout& layout, const QString& jobName, const Filling& filling,
                         ui::PrintTarget& target, ui::Prompts& prompts) {
    // The job takes the layout's page size and orientation; its paint ignores the printer and the
    // on-paper flag and renders the same filling once.
    ui::PrintJob job;
    job.name = jobName;
    job.pageSize = layout.pageSize();
    job.orientation = layout.orientation;
    job.paint = [&](QPrinter&, QPainter& painter, bool) { renderPage(painter, layout, filling); };
    return target.print(job, prompts) ? PrintOutcome::Printed : PrintOutcome::NotPrinted;
}

} // namespace

// ---------------------------------------------------------------------------
// Envelope

int cmToDevice(double cm, double dotsPerInch, double offset) {
    // Example: 2.54 cm at 300 dpi with a 50-pixel offset gives 300 - 50 = 250 pixels. std::lround
    // rounds halves away from zero.
    return static_cast<int>(std::lround(cm / 2.54 * dotsPerInch - offset));
}

// The offset on the axis is the printable rectangle's corner minus the sheet's corner, both taken
// at printer.resolution(), while the conversion itself uses the logical dpi of that axis.
int cmToDevice(const QPrinter& printer, Qt::Orientation axis, double cm) {
    // The printable area's corner within the sheet, in device pixels.
    const QRect printable = printer.pageLayout().paintRectPixels(printer.resolution());
    const QRect sheet = printer.pageLayout().fullRectPixels(printer.resolution());
    if (axis == Qt::Horizontal)
        return cmToDevice(cm, printer.logicalDpiX(), printable.left() - sheet.left());
    return cmToDevice(cm, printer.logicalDpiY(), printable.top() - sheet.top());
}

QStringList addressLines(const QString& address) {
    QStringList lines;
    QString current;
    // Example: "A\r\nB\n" gives "A", "B"; "A\n\nB" gives "A", "", "B", because a break always
    // pushes the current line, even an empty one.
    for (qsizetype i = 0; i < address.size(); ++i) {
        const QChar c = address[i];
        if (c == '\r' || c == '\n') {
            // A carriage return and line feed typed together are one break.
            if (c == '\r' && i + 1 < address.size() && address[i + 1] == '\n') ++i;
            lines << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // Only unterminated trailing text is added here, so an empty address gives an empty list.
    if (!current.isEmpty()) lines << current;
    return lines;
}

PrintOutcome printEnvelope(store::Database& db, qint64 offer, const EnvelopeSettings& settings,
                           ui::PrintTarget& target, ui::Prompts& prompts) {
    QString address;
    try {
        auto rs = db.select(envelopeStatement(offer));
        // An offer with no row, like a statement that throws, yields NothingToPrint before any job
        // is made.
        if (rs.isEmpty()) return PrintOutcome::NothingToPrint;
        address = store::fieldText(rs, "o_adresse");
    } catch (const std::exception& e) {
        qCWarning(store::lcStore) << "envelope of offer" << offer << ":" << e.what();
        return PrintOutcome::NothingToPrint;
    }
    // An address of only spaces or breaks counts as none.
    if (address.trimmed().isEmpty()) return PrintOutcome::NothingToPrint;
    const QStringList lines = addressLines(address);

    ui::PrintJob job;
    job.name = QStringLiteral("Enveloppe");
    // The envelope sits in the printer's own paper; positions count from the
    // printable area, as the printer sees them.
    job.fromSheetCorner = false;
    job.paint = [&](QPrinter& printer, QPainter& painter, bool) {
        // Y feeds the horizontal position and X the vertical one, as EnvelopeSettings defines
        // them.
        double h = cmToDevice(printer, Qt::Horizontal, settings.y);
        double v = cmToDevice(printer, Qt::Vertical, settings.x);
        // One centimetre on the sheet: the offset moves the start, not the step.
        const double step = settings.vertical ? cmToDevice(1.0, printer.logicalDpiX(), 0)
                                              : cmToDevice(1.0, printer.logicalDpiY(), 0);
        QFont font("Arial");
        font.setPointSizeF(14);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // Measured on the printer so that drawing at y = ascent puts the text's top at the
        // translated origin.
        const double ascent = QFontMetricsF(font, &printer).ascent();
        for (const QString& line : lines) {
            // Each line has its top-left corner at (h, v); turned, the text
            // reads upwards from v with its top towards h.
            painter.save();
            painter.translate(h, v);
            if (settings.vertical) painter.rotate(-90);
            painter.drawText(QPointF(0, ascent), line);
            painter.restore();
            (settings.vertical ? h : v) += step;
        }
    };
    return target.print(job, prompts) ? PrintOutcome::Printed : PrintOutcome::NotPrinted;
}

// ---------------------------------------------------------------------------
// Bank details

PrintOutcome printBankDetails(store::Database& db, const QString& report, qint64 account,
                              ui::PrintTarget& target, ui::Prompts& prompts) {
    // An unknown report name ends before the database is read.
    const Layout* layout = findLayout(report);
    if (!layout) return PrintOutcome::NothingToPrint;
    Filling filling;
    try {
        auto rs = db.select(bankDetailsStatement(account));
        if (rs.isEmpty()) return PrintOutcome::NothingToPrint;
        filling.set("ctitulaire", store::fieldText(rs, "co_nomb"));
        filling.set("cbanque", store::fieldText(rs, "co_rb"));
        filling.set("cguichet", store::fieldText(rs, "co_ra"));
        filling.set("ccompte", store::fieldText(rs, "co_cpte"));
        filling.set("ccle", store::fieldText(rs, "co_cle"));
        // The third address line holds the bank's domiciliation.
        filling.set("clibbanque", store::fieldText(rs, "co_ad3"));
        // Only "etatpage", in any letter case, shows the holder's two address lines.
        if (layout->name.compare("etatpage", Qt::CaseInsensitive) == 0) {
            filling.set("cadresse1", store::fieldText(rs, "co_ad1"));
            filling.set("cadresse2", store::fieldText(rs, "co_ad2"));
        }
    } catch (const std::exception& e) {
        qCWarning(store::lcStore) << "bank details of account" << account << ":" << e.what();
        return PrintOutcome::NothingToPrint;
    }
    return printReport(*layout, QString::fromUtf8("Relevé d'identité bancaire"), filling, target,
                       prompts);
}

// ---------------------------------------------------------------------------
// Offer lists

int rowsPerPage(ListKind kind) {
    // Values outside the enum fall back to 21, the Detailed count.
    switch (kind) {
    case ListKind::Barcodes:
        return 12;
    case ListKind::Simple:
        return 46;
    case ListKind::Detailed:
        return 21;
    case ListKind::LargeSimple:
        return 25;
    case ListKind::LargeDetailed:
        return 9;
    }
    return 21;
}

// Values outside the enum fall back to "Report3", the Detailed layout.
QString listReport(ListKind kind) {
    switch (kind) {
    case ListKind::Barcodes:
        return "Report1";
    case ListKind::Simple:
        return "Report2";
    case ListKind::Detailed:
        return "Report3";
    case ListKind::LargeSimple:
        return "Report2gp";
    case ListKind::LargeDetailed:
        return "Report3gp";
    }
    return "Report3";
}

namespace {

// What one offer shows on a list.
struct OfferRow {
    QString type, barcode, proof, brand, product, endDate, barcodes, shelf, purchases;
};

std::vector<OfferRow> readOffers(const store::Rows& rs) {
    // Each column index is looked up once by name and reused for every row.
    auto column = [&](const char* name) { return rs.columnIndex(name); };
    const int type = column("o_type"), cb = column("o_cb"), preuve = column("o_preuve"),
              marque = column("o_marque"), produit = column("o_produit"),
              datefin = column("o_datefin"), cbcomp = column("o_cbcomp"), rayon = column("o_rayon"),
              nbachat = column("o_nbachat");
    std::vector<OfferRow> rows;
    rows.reserve(rs.rowCount());
    for (size_t r = 0; r < rs.rowCount(); ++r) {
        auto text = [&](int c) { return rs.value(r, c).toText(); };
        const store::Value end = rs.value(r, datefin);
        // An empty end date becomes an invalid QDate and so an empty string on the list.
        const QDate date = end.isEmpty() ? QDate() : end.toDate();
        // Type and barcode lose their spaces, brand and product are trimmed, a proof of "O"
        // becomes "OUI" and anything else "NON", and the purchase count is written as an integer.
        rows.push_back({store::stripSpaces(text(type)), store::stripSpaces(text(cb)),
                        text(preuve) == "O" ? "OUI" : "NON", text(marque).trimmed(),
                        text(produit).trimmed(), date.isValid() ? store::displayDate(date) : "",
                        text(cbcomp), text(rayon),
                        QString::number(rs.value(r, nbachat).toInteger())});
    }
    return rows;
}

// Slot numbers start at 1 and become the suffix of each field name, for example "cmarque3".
void fillSlot(Filling& f, ListKind kind, int r, const OfferRow& o) {
    const QString n = QString::number(r);
    // The barcode list fills only the barcode and its label, which ends with a carriage return.
    if (kind == ListKind::Barcodes) {
        f.set("cb" + n, o.barcode);
        f.set("cblib" + n, o.brand + " " + o.product + "\r");
        return;
    }
    f.set("ctype" + n, o.type);
    f.set("cmarque" + n, o.brand);
    f.set("cproduit" + n, o.product);
    f.set("datefin" + n, o.endDate);
    f.set("codebarre" + n, o.barcode);
    f.set("preuveachat" + n, o.proof);
    f.set("achat" + n, o.purchases);
    if (kind == ListKind::Detailed || kind == ListKind::LargeDetailed) {
        f.set("ccbentier" + n, o.barcodes);
        f.set("crayon" + n, o.shelf);
        // The colour follows the already converted proof text, so only "OUI" gives red.
        const QColor colour = o.proof == "OUI" ? proofRequired : noProof;
        f.setColour("cmarque" + n, colour);
        f.setColour("cproduit" + n, colour);
    }
}

} // namespace

PrintOutcome printOfferList(store::Database& db, ListKind kind, bool pause,
                            const OfferSelection& selection, ui::PrintTarget& target,
                            ui::Prompts& prompts) {
    const Layout* layout = findLayout(listReport(kind));
    if (!layout) return PrintOutcome::NothingToPrint;
    std::vector<OfferRow> offers;
    try {
        offers = readOffers(db.select(printedOfferListStatement(kind, selection)));
    } catch (const std::exception& e) {
        // A failing statement leaves the list empty.
        qCWarning(store::lcStore) << "offer list:" << e.what();
    }
    // Reached with an empty selection or a failed statement; no job is sent to the target.
    if (offers.empty()) return PrintOutcome::NothingToPrint;

    const int perPage = rowsPerPage(kind);
    const bool detailed = kind == ListKind::Detailed || kind == ListKind::LargeDetailed;
    ui::PrintJob job;
    job.name = QStringLiteral("Liste des offres");
    job.pageSize = layout->pageSize();
    job.orientation = layout->orientation;
    // Example: 50 offers on the Detailed list (21 a page) give pages starting at 0, 21 and 42; the
    // last one holds 8 offers.
    job.paint = [&](QPrinter& printer, QPainter& painter, bool onPaper) {
        const size_t n = offers.size();
        for (size_t first = 0; first < n; first += perPage) {
            // Every page but the first opens a new sheet before it is painted.
            if (first > 0) printer.newPage();
            // Every page starts from a cleared report.
            Filling filling;
            const size_t count = std::min<size_t>(perPage, n - first);
            for (size_t i = 0; i < count; ++i)
                fillSlot(filling, kind, static_cast<int>(i) + 1, offers[first + i]);
            // Only the detailed layouts have frames; those of unused slots are hidden. In the
            // example above, cadre9 to cadre21 are hidden.
            if (detailed)
                for (int r = static_cast<int>(count) + 1; r <= perPage; ++r)
                    filling.hide(QString("cadre%1").arg(r));
            renderPage(painter, *layout, filling);
            // The question is asked only between pages, only on paper and only with pause;
            // answering "No" stops painting, and the outcome still depends only on the target's
            // result.
            if (pause && onPaper && first + count < n &&
                !prompts.askYesNo(
                    "Continuer l'impression",
                    "Cliquez sur 'Oui' pour continuer ou 'Non' pour arreter l'impression",
                    ui::PromptIcon::Question))
                break;
        }
    };
    return target.print(job, prompts) ? PrintOutcome::Printed : PrintOutcome::NotPrinted;
}

} // namespace output
