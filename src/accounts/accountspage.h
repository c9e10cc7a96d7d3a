#pragma once
// The page "Gestion des Comptes": the accounts list and its commands, the
// account window it opens, and the documents of an account.

#include "ui/services.h"

#include <QList>
#include <QWidget>

class QAction;
class QTableView;

namespace store {
class Query;
}

namespace accounts {

class Tfcremodcpte;

class AccountsPage : public QWidget {
    Q_OBJECT
public:
    explicit AccountsPage(const ui::Services& services, QWidget* parent = nullptr);

    // The list as the start-up pass fills it (every account, by number).
    void fillAccountList();
    store::Query& list() const { return *xQuery1_; }
    QTableView* grid() const { return grid_; }
    // co_nucpte of the list's current row; 0 when there is none.
    qint64 currentAccount() const;

    static constexpr int ColumnCount = 2;
    QList<int> columnWidths() const;
    void setColumnWidths(const QList<int>& widths);

signals:
    // A bank-detail page of the account ("etatrib" or "etatpage") is to be printed.
    void bankDetailsRequested(qint64 account, const QString& report);

private:
    void addAccount();
    void changeAccount();
    void deleteAccount();

    const ui::Services& services_;
    store::Query* xQuery1_;
    QTableView* grid_;
    Tfcremodcpte* accountWindow_;
};

} // namespace accounts
