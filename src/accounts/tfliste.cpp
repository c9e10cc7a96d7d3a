/*
 * A modal picker over accounts or offers. Each show that is not spontaneous clears the search and
 * fills the grid with every row of kind_. Rechercher refills it with a prefix filter, and a
 * double-click records the current row's number and closes the window. fill() resets the columns,
 * widths and accessible name from kind_ each time, so one window can switch kinds between
 * openings, and both ways out close the query.
 */
#include "accounts/tfliste.h"

#include "store/database.h"
#include "ui/builders.h"
#include "ui/querymodel.h"
#include "ui/spoken.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace accounts {

namespace {

// What a screen reader says for the controls of the window.
const ui::Spoken spokenNames[] = {
    {"erecherche", QString::fromUtf8("Texte recherché")},
    {"DBGrid1", "Liste des comptes"},
};

} // namespace

TFliste::TFliste(const ui::Services& services, QWidget* parent)
    : QDialog(parent), xqueryliste_(std::make_unique<store::Query>("xqueryliste", services.db)) {
    ui::modalWindow(this, "TFliste", "Liste");

    search_ = ui::lineEdit(this, "erecherche", 30);
    auto* sprecherche =
        ui::button(this, "sprecherche", "Rechercher", QString::fromUtf8("Réafficher la liste"));
    // Enter in the search box searches rather than closing the window.
    sprecherche->setDefault(true);
    // The filter is the box text exactly as typed, and an empty box lists every row.
    connect(sprecherche, &QPushButton::clicked, this, [this] { fill(search_->text()); });

    grid_ = new QTableView(this);
    grid_->setObjectName("DBGrid1");
    // The grid is bound with no columns; fill() sets them for the current kind.
    model_ = ui::bindGrid(grid_, *xqueryliste_, {});
    ui::onDoubleClick(grid_, [this] { DBGrid1DblClick(); });

    auto* Sretour = ui::button(this, "Sretour", "Fermer", "Fermer la fenetre");
    Sretour->setAutoDefault(false);
    connect(Sretour, &QPushButton::clicked, this, &TFliste::reject);

    auto* search = new QHBoxLayout;
    search->addWidget(search_, 1);
    search->addWidget(sprecherche);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Sretour);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(search);
    layout->addWidget(grid_, 1);
    layout->addLayout(bottom);
    resize(360, 420);
    ui::nameControls(this, spokenNames);
}

TFliste::~TFliste() = default;

void TFliste::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    // Each opening starts on the whole list.
    search_->clear();
    fill(QString());
    grid_->setFocus();
}

void TFliste::fill(const QString& filter) {
    QList<ui::GridColumn> columns;
    if (kind_ == PickKind::Offer)
        columns = {{QString::fromUtf8("N°"), 40, "o_nuoffre"},
                   {"Marque", 124, "o_marque"},
                   {"Produit", 124, "o_produit"}};
    else
        columns = {{QString::fromUtf8("N°"), 40, "co_nucpte"}, {"INTITULE", 250, "co_intit"}};
    model_->setColumns(columns);
    grid_->setAccessibleName(kind_ == PickKind::Offer ? "Liste des offres" : "Liste des comptes");
    for (int i = 0; i < columns.size(); ++i)
        grid_->setColumnWidth(i, columns[i].width);
    (void)store::fillList(*xqueryliste_, pickerStatement(kind_, filter));
}

void TFliste::DBGrid1DblClick() {
    const store::Rows& rows = xqueryliste_->rows();
    // A double-click on an empty list still counts as a pick, with number 0.
    number_ = rows.eof()
                  ? 0
                  : store::fieldInt(rows, kind_ == PickKind::Offer ? "o_nuoffre" : "co_nucpte");
    picked_ = true;
    // The query is closed on each way out, and the next opening's showEvent fills it again.
    xqueryliste_->close();
    accept();
}

void TFliste::reject() {
    picked_ = false;
    xqueryliste_->close();
    QDialog::reject();
}

} // namespace accounts
