#pragma once
// The page "Statistiques": the period criteria, the general figures with
// their bar chart, and the figures per account in a list sorted by a click
// on its column titles.

#include "stats/statements.h"
#include "ui/services.h"
#include "ui/sortedlist.h"

#include <QDate>
#include <QWidget>

class QAbstractBarSeries;
class QBarCategoryAxis;
class QChart;
class QChartView;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QCheckBox;
class QTableView;
class QValueAxis;

namespace store {
class Query;
}
namespace ui {
class CheckedDateEdit;
}

namespace stats {

class StatsPage : public QWidget {
    Q_OBJECT
public:
    explicit StatsPage(const ui::Services& services, QWidget* parent = nullptr);

    // The period and the list's order as each run starts.
    void resetCriteria(const QDate& first, const QDate& last);

    // The period the criteria give now.
    Interval criteria() const;
    // The display button: the general figures, then the list by account title.
    void showStatistics();
    // The five boxes and the chart; false (and the engine's message shown)
    // when a statement failed, the boxes and the chart keeping what they showed.
    bool showGeneralStatistics(DateColumn column, const QDate& start, const QDate& end);
    // The per-account list in the current order; false (message shown, list
    // left empty) when its statement failed.
    bool showAccountStatistics(DateColumn column, const QDate& start, const QDate& end);

    AccountSort sort() const { return sort_.by; }
    bool sortDescending() const { return sort_.descending; }
    store::Query& accountList() const { return *xQuerystatcomptes_; }
    QTableView* accountGrid() const { return grid_; }
    QChart* chart() const { return chart_; }
    QAbstractBarSeries* series() const { return series_; }

private:
    // The constructor's steps, in the order the controls are made.
    QGroupBox* buildCriteria();
    QWidget* buildGeneralTab();
    QChartView* buildChart(QWidget* general);
    QWidget* buildAccountTab();

    // A click on a title of the per-account list.
    void titleClicked(int column);
    void showChart(qint64 paid, qint64 expected, qint64 received);
    void refused(const QString& what, const char* engineMessage);

    const ui::Services& services_;
    store::Query* xQuerystatcomptes_;
    QRadioButton* byRefund_;
    ui::CheckedDateEdit* fromDate_;
    ui::CheckedDateEdit* toDate_;
    QCheckBox* ignoreFrom_;
    QCheckBox* ignoreTo_;
    QLineEdit* paid_;
    QLineEdit* expected_;
    QLineEdit* received_;
    QLineEdit* purchases_;
    QLineEdit* refunds_;
    QTableView* grid_;
    QChart* chart_;
    QAbstractBarSeries* series_;
    QBarCategoryAxis* bars_;
    QValueAxis* amounts_;
    ui::ListSort<AccountSort> sort_{AccountSort::Title};
};

} // namespace stats
