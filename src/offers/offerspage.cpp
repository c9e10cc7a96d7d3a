#include "offers/offerspage.h"

#include "store/database.h"
#include "ui/builders.h"
#include "ui/grid.h"
#include "ui/querymodel.h"

#include <QLabel>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

namespace offers {

OffersPage::OffersPage(const ui::Services& services, QWidget* parent)
    : QWidget(parent), services_(services),
      xQueryoffre_(new store::Query("xQueryoffre", services.db, this)) {
    ui::mainPage(this, "taboffres");
    using ui::CellFormat;
    grid_ = new QTableView(this);
    grid_->setObjectName("dbgridoffre");
    ui::bindGrid(grid_, *xQueryoffre_,
                 {{"TYPE", 40, "o_type", QToolTip::palette().color(QPalette::ToolTipBase)},
                  {"MARQUE", 110, "o_marque", QColor(0xFCF1B1)},
                  {"PRODUIT", 160, "o_produit", QColor(0xFDE89F)},
                  {"Gestionnaire", 100, "o_gestion", QColor(0xF9E991)},
                  {"Date de Fin", 72, "o_datefin", QColor(0xFFD975), CellFormat::Date},
                  {"Rayon", 80, "o_rayon", QColor(0xFAE0AB)},
                  {"Preuve A", 55, "o_preuve", QColor(0xEECE6F)},
                  {"Achats", 45, "o_nbachat", QColor(0xF8DB3A)},
                  {"Quozelt", 50, "o_numzelt", QColor(0xFAD130)},
                  {"Sel", 28, "o_top", QColor(0xFACB6B)}});
    grid_->setToolTip(ui::sortHint());
    counter_ = new QLabel(this);
    counter_->setObjectName("labnboffre");
    auto* types = new QLabel(
        QString::fromUtf8("TYPE: SOR : Satisfait ou Remboursé , ODR : 100% remboursé"), this);
    types->setObjectName("labtypes");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addWidget(counter_);
    layout->addWidget(types);
}

void OffersPage::fillOfferList() {
    store::fillList(*xQueryoffre_,
                    "select * from offre order by  o_type  ,   o_marque   ,  o_produit ");
}

QList<int> OffersPage::columnWidths() const {
    return ui::columnWidths(grid_, ColumnCount);
}

void OffersPage::setColumnWidths(const QList<int>& widths) {
    ui::setColumnWidths(grid_, widths);
}

} // namespace offers
