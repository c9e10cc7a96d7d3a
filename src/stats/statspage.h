#pragma once
// The page "Statistiques": the period criteria, the general figures and the
// figures per account.

#include "ui/services.h"

#include <QDate>
#include <QWidget>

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

    // The period as each run starts.
    void resetCriteria(const QDate& first, const QDate& last);

private:
    const ui::Services& services_;
    store::Query* xQuerystatcomptes_;
    ui::CheckedDateEdit* fromDate_;
    ui::CheckedDateEdit* toDate_;
};

} // namespace stats
