/*
 * Builds the accounts page: a grid bound to the list query xQuery1_, plus a context menu and
 * buttons that drive one shared account window, the two documents and the two bank-detail prints.
 * Change, delete and the bank-detail entries stop when currentAccount() is 0, meaning there is no
 * row. Creating refills the list only when the window reports a save, and changing lets the window
 * patch the current row itself. Deleting takes the row out of the query, then removes the account
 * and its purchases in one change group, and then refills the list.
 */
#include "accounts/accountspage.h"

#include "accounts/accounts.h"
#include "accounts/statements.h"
#include "accounts/tfcremodcpte.h"
#include "store/database.h"
#include "ui/builders.h"
#include "ui/gradient.h"
#include "ui/grid.h"
#include "ui/prompts.h"
#include "ui/querymodel.h"
#include "ui/spoken.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace accounts {

namespace {

// What a screen reader says for the controls of the page.
const ui::Spoken spokenNames[] = {
    {"DBGrid1", "Liste des comptes"},
};

} // namespace

AccountsPage::AccountsPage(const ui::Services& services, QWidget* parent)
    : QWidget(parent), services_(services),
      xQuery1_(new store::Query("xQuery1", services.db, this)) {
    setObjectName("tabcomptes");
    ui::paintGradientBehind(this);
    // One window serves both add and change, and it keeps its mode, list and number between
    // openings, so each command sets what it needs before exec().
    accountWindow_ = new Tfcremodcpte(services, this);

    grid_ = new QTableView(this);
    grid_->setObjectName("DBGrid1");
    ui::bindGrid(grid_, *xQuery1_, {{"INTITULE", 200, "co_intit"}, {"TITULAIRE", 250, "co_nomb"}});

    auto* add = ui::action(grid_, "acajoutcompte", "Ajouter Compte");
    auto* change = ui::action(grid_, "acvisumodifcompte", "Voir/Modifier Compte");
    auto* remove = ui::deleteAction(grid_, "acsupprimecompte", "Supprimer Compte");
    ui::separatorAction(grid_);
    auto* document1 = ui::action(grid_, "acouvrecomptedoc1", "Ouvrir Document 1");
    auto* document2 = ui::action(grid_, "acouvrecomptedoc2", "Ouvrir Document 2");
    ui::separatorAction(grid_);
    auto* bankDetails = ui::action(grid_, "acimprimerib", "Imprimer page rib");
    auto* bankPage = ui::action(grid_, "acimprimeribcoord",
                                QString::fromUtf8("Imprimer page avec rib et coordonnées"));
    // Each bank-detail entry carries its report name, which the lambda copies into a QString so it
    // outlives the loop's temporary pairs.
    for (auto [entry, report] :
         {std::pair{bankDetails, "etatrib"}, std::pair{bankPage, "etatpage"}})
        connect(entry, &QAction::triggered, this, [this, report = QString(report)] {
            // A 0 means an empty list, so nothing is requested.
            if (qint64 account = currentAccount(); account > 0)
                emit bankDetailsRequested(account, report);
        });
    grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(add, &QAction::triggered, this, &AccountsPage::addAccount);
    connect(change, &QAction::triggered, this, &AccountsPage::changeAccount);
    connect(remove, &QAction::triggered, this, &AccountsPage::deleteAccount);
    connect(document1, &QAction::triggered, this,
            [this] { openAccountDocument(services_.db, services_.desktop, currentAccount(), 1); });
    connect(document2, &QAction::triggered, this,
            [this] { openAccountDocument(services_.db, services_.desktop, currentAccount(), 2); });
    // A double-click on a row does exactly what Voir/Modifier does, through the same action.
    ui::onDoubleClick(grid_, [change] { change->trigger(); });

    auto* buttons =
        ui::buttonRow({ui::actionButton(this, "sajoutcompte", "A&jouter", add),
                       ui::actionButton(this, "svisumodifcompte", "&Voir/Modifier", change),
                       ui::actionButton(this, "ssupprimecompte", "Supprim&er", remove)});

    auto* help =
        new QLabel(QString::fromUtf8("En cliquant avec le bouton droit de la souris sur un "
                                     "compte, vous accederez à certaines fonctions "
                                     "(impression ...)"),
                   this);
    help->setObjectName("labaidecomptes");

    // The minimum width is room for both columns (200 and 250), both frame edges and 20 more; with
    // a 1-pixel frame that gives 200 + 250 + 2 + 20 = 472.
    grid_->setMinimumWidth(200 + 250 + 2 * grid_->frameWidth() + 20);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid_, 1);
    layout->addLayout(buttons);
    layout->addWidget(help);
    ui::nameControls(this, spokenNames);
}

void AccountsPage::fillAccountList() {
    (void)store::fillList(*xQuery1_, accountListStatement());
}

qint64 AccountsPage::currentAccount() const {
    const store::Rows& rows = xQuery1_->rows();
    return rows.eof() ? 0 : store::fieldInt(rows, "co_nucpte");
}

QList<int> AccountsPage::columnWidths() const {
    return ui::columnWidths(grid_, ColumnCount);
}

void AccountsPage::setColumnWidths(const QList<int>& widths) {
    ui::setColumnWidths(grid_, widths);
}

void AccountsPage::addAccount() {
    accountWindow_->setMode(ui::Mode::Create);
    accountWindow_->exec();
    // The new row only reaches the grid when xQuery1_ is filled again.
    if (accountWindow_->saved()) fillAccountList();
}

void AccountsPage::changeAccount() {
    const qint64 account = currentAccount();
    if (account == 0) return;
    accountWindow_->setMode(ui::Mode::Change);
    accountWindow_->setAccountNumber(account);
    // The window reads the fields of xQuery1_'s current row when it is shown and patches that row
    // after saving, so the list is not refilled here.
    accountWindow_->setListQuery(xQuery1_);
    accountWindow_->exec();
}

void AccountsPage::deleteAccount() {
    const qint64 account = currentAccount();
    if (account == 0) return;
    // The title is read while the row is still current in the query, for the confirmation text.
    const QString title = store::fieldText(xQuery1_->rows(), "co_intit");
    if (!services_.prompts.askYesNo("Demande de confirmation", "Suppression du Compte " + title,
                                    ui::PromptIcon::Question))
        return;
    // The row leaves the grid first, and the refill at the end shows the table as it then stands,
    // whether or not the delete went through.
    xQuery1_->deleteCurrent();
    store::Database& db = services_.db;
    {
        // The account and its purchases go together or not at all, across a crash too.
        store::ChangeGroup group(db);
        // Each andThen step runs only after the one before it succeeded, so a failed account
        // delete skips the purchases and the commit.
        const auto deleted =
            db.runStatement(deleteAccountStatement(account))
                .andThen([&] { return db.runStatement(deleteAccountPurchasesStatement(account)); })
                .andThen([&] { return group.commit(); });
        // The engine's reason travels with the message, and the window closes on nothing else.
        if (!deleted)
            ui::refusedChange(services_.prompts,
                              QString::fromUtf8("Le compte n'a pas pu être supprimé."),
                              deleted.error());
    }
    fillAccountList();
}

} // namespace accounts
