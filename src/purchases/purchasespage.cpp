#include "purchases/purchasespage.h"

#include "store/database.h"
#include "ui/builders.h"
#include "ui/checkeddateedit.h"
#include "ui/grid.h"
#include "ui/querymodel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QTableView>
#include <QVBoxLayout>

namespace purchases {

PurchasesPage::PurchasesPage(const ui::Services& services, QWidget* parent)
    : QWidget(parent), services_(services),
      xQueryoffcpt_(new store::Query("xQueryoffcpt", services.db, this)) {
    ui::mainPage(this, "tabachats");
    auto* criteria = new QGroupBox(QString::fromUtf8("Restreindre l'affichage aux "
                                                     "achats/remboursements correspondants aux "
                                                     "critères suivants"),
                                   this);
    criteria->setObjectName("grcriteresachat");
    auto from = ui::ignorableDate(criteria, QString::fromUtf8("Date d'achat de début"),
                                  "dtdateachatdeb", "chdateachatdeb",
                                  QString::fromUtf8("Cocher la case pour ne pas tenir compte de la "
                                                    "date d'achat de début saisie"));
    auto to = ui::ignorableDate(criteria, "Date d'achat de fin", "dtdateachatfin", "chdateachatfin",
                                QString::fromUtf8("Cocher la case pour ne pas tenir compte de la "
                                                  "date d'achat de fin saisie"));
    fromDate_ = from.picker;
    toDate_ = to.picker;
    ignoreFrom_ = from.ignore;
    ignoreTo_ = to.ignore;
    ignoreFrom_->setChecked(true);
    ignoreTo_->setChecked(true);
    auto* criteriaRow = new QHBoxLayout(criteria);
    criteriaRow->addWidget(from.group);
    criteriaRow->addWidget(to.group);
    criteriaRow->addStretch();

    using ui::CellFormat;
    grid_ = new QTableView(this);
    grid_->setObjectName("DBGridachat");
    ui::bindGrid(grid_, *xQueryoffcpt_,
                 {{"Date Achat", 72, "oc_datea", QColor(0xFFFBF0), CellFormat::Date},
                  {"Compte", 110, "co_intit", QColor(0xEAECAA)},
                  {"Marque", 110, "o_marque", QColor(0xE6DE7D)},
                  {"Produit", 150, "o_produit", QColor(0xF8E789)},
                  {QString::fromUtf8("Mt Payé"), 60, "oc_mtp", QColor(0xECEEB9), CellFormat::Cents,
                   ui::AmountBlue},
                  {QString::fromUtf8("Rb Prévu"), 60, "oc_mtrb", QColor(0xEEDC5B),
                   CellFormat::Cents, ui::AmountBlue},
                  {"Mt Remb", 60, "oc_mtremb", QColor(0xF0E699), CellFormat::Cents, ui::AmountBlue,
                   ui::NothingReceivedRed},
                  {"Date Remb", 72, "oc_dater", QColor(0xF8EB49), CellFormat::Date}});
    grid_->setToolTip(ui::sortHint());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(criteria);
    layout->addWidget(grid_, 1);
}

void PurchasesPage::resetCriteria(const QDate& first, const QDate& last) {
    ignoreFrom_->setChecked(true);
    ignoreTo_->setChecked(true);
    fromDate_->setDate(first);
    toDate_->setDate(last);
}

void PurchasesPage::fillPurchaseList() {
    store::fillList(*xQueryoffcpt_, QStringLiteral("select * from offcpt ") + ", offre , compte " +
                                        " where offcpt.oc_nuoffre=offre.o_nuoffre " +
                                        " and offcpt.oc_nucpt= compte.co_nucpte" +
                                        " order by oc_datea ");
}

QList<int> PurchasesPage::columnWidths() const {
    return ui::columnWidths(grid_, ColumnCount);
}

void PurchasesPage::setColumnWidths(const QList<int>& widths) {
    ui::setColumnWidths(grid_, widths);
}

} // namespace purchases
