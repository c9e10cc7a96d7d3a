#include "accounts/tfliste.h"

#include "store/database.h"
#include "store/helpers.h"
#include "ui/builders.h"
#include "ui/querymodel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace accounts {

TFliste::TFliste(store::Database& db, QWidget* parent)
    : QDialog(parent), xqueryliste_(std::make_unique<store::Query>("xqueryliste", db)) {
    ui::modalWindow(this, "TFliste", "Liste");

    erecherche_ = ui::lineEdit(this, "erecherche", 30);
    auto* sprecherche =
        ui::button(this, "sprecherche", "Rechercher", QString::fromUtf8("Réafficher la liste"));
    // Enter in the search box searches rather than closing the window.
    sprecherche->setDefault(true);
    connect(sprecherche, &QPushButton::clicked, this, [this] { fill(erecherche_->text()); });

    DBGrid1_ = new QTableView(this);
    DBGrid1_->setObjectName("DBGrid1");
    model_ = ui::bindGrid(DBGrid1_, *xqueryliste_, {});
    ui::onDoubleClick(DBGrid1_, [this] { DBGrid1DblClick(); });

    auto* Sretour = ui::button(this, "Sretour", "Fermer", "Fermer la fenetre");
    Sretour->setAutoDefault(false);
    connect(Sretour, &QPushButton::clicked, this, &TFliste::reject);

    auto* search = new QHBoxLayout;
    search->addWidget(erecherche_, 1);
    search->addWidget(sprecherche);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Sretour);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(search);
    layout->addWidget(DBGrid1_, 1);
    layout->addLayout(bottom);
    resize(360, 420);
}

TFliste::~TFliste() = default;

void TFliste::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    // Each opening starts on the whole list.
    erecherche_->clear();
    fill(QString());
    DBGrid1_->setFocus();
}

void TFliste::fill(const QString& filter) {
    QList<ui::GridColumn> columns;
    QString statement;
    const QString prefix = store::textLiteral(filter + '%');
    if (kind_ == 2) {
        columns = {{QString::fromUtf8("N°"), 40, "o_nuoffre"},
                   {"Marque", 124, "o_marque"},
                   {"Produit", 124, "o_produit"}};
        statement = "select * from offre ";
        if (!filter.isEmpty()) statement += " where o_marque like " + prefix;
        statement += " order by o_marque,o_produit";
    } else {
        columns = {{QString::fromUtf8("N°"), 40, "co_nucpte"}, {"INTITULE", 250, "co_intit"}};
        statement = "select * from compte ";
        if (!filter.isEmpty()) statement += " where co_intit like " + prefix;
        statement += " order by co_intit";
    }
    model_->setColumns(columns);
    for (int i = 0; i < columns.size(); ++i)
        DBGrid1_->setColumnWidth(i, columns[i].width);
    try {
        store::openQuery(*xqueryliste_, statement);
    } catch (const std::exception&) {
        // A failing statement leaves the list empty.
    }
}

void TFliste::DBGrid1DblClick() {
    const sql::ResultSet& rows = xqueryliste_->rows();
    number_ = rows.eof() ? 0 : store::fieldInt(rows, kind_ == 2 ? "o_nuoffre" : "co_nucpte");
    result_ = "OK";
    xqueryliste_->close();
    accept();
}

void TFliste::reject() {
    result_.clear();
    xqueryliste_->close();
    QDialog::reject();
}

} // namespace accounts
