#pragma once
// The page "Gestions des Offres": the criteria, the offers list sorted by the
// column title clicked last, its counter, and the commands on offers.

#include "offers/statements.h"
#include "ui/services.h"
#include "ui/sortedlist.h"

#include <QDate>
#include <QList>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QGroupBox;
class QLayout;
class QLabel;
class QLineEdit;
class QTableView;

namespace store {
class Query;
}

namespace offers {

class Tfoffre;

class OffersPage : public QWidget {
    Q_OBJECT
public:
    explicit OffersPage(const ui::Services& services, QWidget* parent = nullptr);

    store::Query& list() const { return *xQueryoffre_; }
    QTableView* grid() const { return grid_; }
    Tfoffre* offerWindow() const { return offerWindow_; }

    // The criteria as the boxes hold them now, and what they give.
    OfferCriteria criteria() const;
    QString offerCondition() const;
    QString offerOrder() const;
    // The condition last applied, the order and its direction.
    QString storedCondition() const { return condition_; }
    OfferSort sort() const { return sort_.by; }
    bool sortDescending() const { return sort_.descending; }

    static constexpr int ColumnCount = 8;
    QList<int> columnWidths() const;
    void setColumnWidths(const QList<int>& widths);

    // The working stamp price of the settings, in euros, for purchases added from the offer window.
    void setStampPrice(double euros);

    // Today, for "Offres non perimées"; tests set it.
    void setToday(std::function<QDate()> today) { today_ = std::move(today); }

public slots:
    // The start-up pass: sort by type, ascending, no condition, every offer.
    void startUp();
    // Reads the criteria, keeps them as the stored condition, runs the list.
    void applyOfferCriteria();
    // Runs the list on `condition` with the current sort, and the counter.
    void reloadOfferList(const QString& condition);

signals:
    // Purchases were added or deleted (their list must be filled again).
    void purchasesChanged();
    // Offers and their purchases were deleted (the purchases list applies its criteria again).
    void offersDeleted();
    // "Exportation" was clicked; whoever owns the export answers.
    void exportRequested();
    // The offer is to be sent by e-mail (from the list's menu or the offer window).
    void mailRequested(qint64 offer);
    // "Impression": the print options window, on the criteria and sort of the page.
    void printRequested();
    // The claim address of the offer is to be printed on an envelope.
    void envelopeRequested(qint64 offer);

private:
    // The list's commands that also have a button below it.
    struct ListCommands {
        QAction* add;
        QAction* change;
        QAction* remove;
    };
    // The constructor's steps, in the order the controls are made.
    QGroupBox* buildCriteria();
    void buildGrid();
    ListCommands buildListMenu();
    QLayout* buildBottomRow(const ListCommands& commands);

    void sortByColumn(int column);
    void addOffer();
    void changeOffer();
    void deleteOffer();
    void toggleMark();
    void markAll(bool mark);
    void mailOffer();
    qint64 currentOffer() const;

    const ui::Services& services_;
    store::Query* xQueryoffre_;
    QTableView* grid_;
    QLabel* counter_;
    Tfoffre* offerWindow_;
    QLineEdit* type_;
    QLineEdit* brand_;
    QLineEdit* product_;
    QLineEdit* handler_;
    QLineEdit* siteNumber_;
    QLineEdit* purchasesBelow_;
    QCheckBox* notExpired_;
    QCheckBox* withoutProof_;
    QCheckBox* withProof_;
    QCheckBox* selectedOnly_;

    QString condition_;
    ui::ListSort<OfferSort> sort_{OfferSort::Type};
    std::function<QDate()> today_;
};

} // namespace offers
