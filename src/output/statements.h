#pragma once
// The statements of the printed documents, the export and the e-mail: plain
// functions, no widget, so each text can be checked on its own.

#include "offers/statements.h"
#include "output/documents.h"

#include <QString>
#include <QStringList>

#include <array>

namespace output {

// The offer whose claim address goes on the envelope.
QString envelopeStatement(qint64 offer);
// The account whose bank details are printed.
QString bankDetailsStatement(qint64 account);
// The offers of a printed list: the selection's, with a barcode only for the
// barcode list.
QString printedOfferListStatement(ListKind kind, const OfferSelection& selection);

// No row: only the columns the offers table has.
QString offerColumnsStatement();
// The columns of the export an older table lacks, in the file's order.
inline constexpr std::array<const char*, 3> LaterExportColumns = {"o_nbachat", "o_cbcomp",
                                                                  "o_rayon"};
// The offers of `condition` in the list's sort, with the columns the file
// holds: the first five, then those of LaterExportColumns in `present`.
QString exportedOffersStatement(const QStringList& present, const QString& condition,
                                offers::OfferSort sort, bool descending);

// "select * from offre where o_nuoffre=N" (the body's read).
QString offerBodyStatement(qint64 offer);
// "select *   from offre where o_nuoffre=N" (the dialog's and the subject's read).
QString offerHeadingStatement(qint64 offer);

} // namespace output
