#pragma once
// The page "Suivi des remboursements": the purchases whose refund is
// expected and has not come, oldest first, late ones in orange and very late
// ones in red; their totals, a grid per account and one per claims handler
// with the median time handlers take to refund. From a row: the purchase
// window, the refund entry, the offer window, the reminder letter and its
// envelope, and the CSV export of the list.

#include "followup/reglages.h"
#include "followup/statements.h"
#include "output/documents.h"
#include "ui/services.h"
#include "ui/sortedlist.h"

#include <QColor>
#include <QDate>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace store {
class Query;
}
namespace ui {
class PrintTarget;
}
namespace offers {
class Tfoffre;
}
namespace purchases {
class TFachat;
class Tfsaisieremb;
} // namespace purchases

namespace followup {

// The rows' backgrounds by lateness.
inline const QColor LateOrange{255, 200, 120};
inline const QColor VeryLateRed{255, 130, 130};

// What the totals above the list show.
struct Totals {
    qint64 count = 0;
    qint64 cents = 0;
    qint64 lateCount = 0;
    qint64 lateCents = 0;
};
// The totals as the tables hold them now; throws store::StatementError.
Totals readTotals(store::Database& db, const Period& period);
// "3 remboursements en retard (45,5 €)".
QString lateSummary(const Totals& totals);

class FollowUpPage : public QWidget {
    Q_OBJECT
public:
    explicit FollowUpPage(const ui::Services& services, QWidget* parent = nullptr);

    // The delay and the letter's text of the settings file.
    void setSettings(const FollowUpSettings& settings);
    const FollowUpSettings& settings() const { return settings_; }
    void setStampPrice(double euros);
    void setEnvelopeSettings(const output::EnvelopeSettings& settings) { envelope_ = settings; }
    // The day ages count to: today unless set (an invalid date goes back to today).
    void setToday(const QDate& day) { today_ = day; }
    Period period() const;

    store::Query& list() const { return *xQuerysuivi_; }
    store::Query& accountList() const { return *xQuerysuivicomptes_; }
    store::Query& handlerList() const { return *xQuerysuivigestion_; }
    QTableView* grid() const { return grid_; }
    QTableView* accountGrid() const { return accountGrid_; }
    QTableView* handlerGrid() const { return handlerGrid_; }
    FollowUpSort sort() const { return sort_.by; }
    bool descending() const { return sort_.descending; }
    const Totals& totals() const { return totals_; }
    // oc_nu, oc_nuoffre of the list's current row; 0 when there is none.
    qint64 currentPurchase() const;
    qint64 currentOffer() const;

    purchases::TFachat* purchaseWindow() const { return purchaseWindow_; }
    purchases::Tfsaisieremb* refundWindow() const { return refundWindow_; }
    offers::Tfoffre* offerWindow() const { return offerWindow_; }

public slots:
    // The list (its row kept where it can be), the totals and both grids
    // read again; false when a statement failed (said once, the lists left empty).
    bool reload();
    void openPurchase();
    void enterRefund();
    void openOffer();
    // The reminder letter and its envelope for the current row, to `target`.
    void printLetter(ui::PrintTarget& target);
    void printEnvelope(ui::PrintTarget& target);
    // "Exportation": the list as it stands, in its order, to a file the user names.
    void exportList();

signals:
    // A purchase changed from this page: the other lists should show it.
    void purchasesChanged();
    // An offer (or the purchase count of one) changed from this page.
    void offersChanged();
    // "Envoi Email" in the offer window opened from here.
    void mailRequested(qint64 offer);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildTotals();
    void buildGrid();
    QWidget* buildSummaries();
    QWidget* buildCommands();
    void connectSignals();
    void showTotals();
    void titleClicked(int column);
    // The printer, preview and PDF commands of a document, under its button.
    QPushButton* documentButton(QWidget* parent, const char* name, const QString& caption,
                                const QString& hint, const char* actionName,
                                void (FollowUpPage::*print)(ui::PrintTarget&));

    const ui::Services& services_;
    FollowUpSettings settings_;
    output::EnvelopeSettings envelope_;
    QDate today_;
    ui::ListSort<FollowUpSort> sort_{FollowUpSort::Age};
    Totals totals_;

    store::Query* xQuerysuivi_;
    store::Query* xQuerysuivicomptes_;
    store::Query* xQuerysuivigestion_;
    store::Query* xQuerysuivioffre_;
    QTableView* grid_ = nullptr;
    QTableView* accountGrid_ = nullptr;
    QTableView* handlerGrid_ = nullptr;
    QLineEdit* labnbattente_ = nullptr;
    QLineEdit* labmtattente_ = nullptr;
    QLineEdit* labnbretard_ = nullptr;
    QLineEdit* labmtretard_ = nullptr;
    QLabel* labdelai_ = nullptr;
    QList<QAction*> rowActions_;

    purchases::TFachat* purchaseWindow_;
    purchases::Tfsaisieremb* refundWindow_;
    offers::Tfoffre* offerWindow_;
};

} // namespace followup
