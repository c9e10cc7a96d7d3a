#include "stats/statspage.h"

#include "store/database.h"
#include "ui/builders.h"
#include "ui/checkeddateedit.h"
#include "ui/grid.h"
#include "ui/querymodel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace stats {

StatsPage::StatsPage(const ui::Services& services, QWidget* parent)
    : QWidget(parent), services_(services),
      xQuerystatcomptes_(new store::Query("xQuerystatcomptes", services.db, this)) {
    ui::mainPage(this, "tabstatistiques");
    auto* criteria = new QGroupBox(QString::fromUtf8("Critères d'affichage"), this);
    criteria->setObjectName("grcriteresstat");

    auto [which, byPurchase, byRefund] =
        ui::radioPair(criteria, QString::fromUtf8("Date à prendre en compte"), "raDateachat",
                      "Date d'achat", "raDateremb", "Date de remboursement");
    byPurchase->setChecked(true);
    byPurchase->setToolTip(QString::fromUtf8("Cocher cette case pour que la date prise en compte "
                                             "dans le critère d'intervalle de dates soit la date "
                                             "d'achat"));
    byRefund->setToolTip(QString::fromUtf8("Cocher cette case pour que la date prise en compte "
                                           "dans le critère d'intervalle de dates soit la date de "
                                           "remboursement"));

    auto from = ui::ignorableDate(criteria, QString::fromUtf8("Date de début"), "edatedebstat",
                                  "Chdatedebstat");
    auto to = ui::ignorableDate(criteria, "Date de fin", "edatefinstat", "chdatefinstat");
    fromDate_ = from.picker;
    toDate_ = to.picker;
    auto* show =
        ui::button(criteria, "saffichestatgene", "Afficher",
                   QString::fromUtf8("Afficher les statistiques par rapport aux critères choisis"));
    // The figures come with the statistics.
    show->setEnabled(false);

    auto* criteriaRow = new QHBoxLayout(criteria);
    criteriaRow->addWidget(which);
    criteriaRow->addWidget(from.group);
    criteriaRow->addWidget(to.group);
    criteriaRow->addWidget(show);
    criteriaRow->addStretch();

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("pagestat");
    auto* general = new QWidget;
    ui::mainPage(general, "tabstatgene");
    tabs->addTab(general, "Statistiques Generales");
    auto* perAccount = new QWidget;
    ui::mainPage(perAccount, "tabstatcomptes");
    auto* statGrid = new QTableView(perAccount);
    statGrid->setObjectName("dbgridstatcomptes");
    ui::bindGrid(statGrid, *xQuerystatcomptes_,
                 {{"Comptes", 200, "co_intit", QColor(0xFFFBF0)},
                  {"Nbre Achats", 80, "nbachat", QColor(0xECCCDE)},
                  {"Mt Achat", 80, "mtachat", QColor(0xC0DCC0), ui::CellFormat::Cents},
                  {"Mt Remb", 80, "mtremb", QColor(0xECEEB9), ui::CellFormat::Cents}});
    statGrid->setToolTip(ui::sortHint());
    (new QVBoxLayout(perAccount))->addWidget(statGrid);
    tabs->addTab(perAccount, "Statistiques par compte");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(criteria);
    layout->addWidget(tabs, 1);
}

void StatsPage::resetCriteria(const QDate& first, const QDate& last) {
    fromDate_->setDate(first);
    toDate_->setDate(last);
}

} // namespace stats
