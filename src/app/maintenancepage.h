#pragma once
// The sub-page "Opérations Diverses": the remembered value lists, the table
// files, the purge of ended offers and the wipe of all data.

#include "ui/services.h"

#include <QWidget>

class QGroupBox;
class QLabel;

namespace ui {
class CheckedDateEdit;
}

namespace app {

class MaintenancePage : public QWidget {
    Q_OBJECT
public:
    explicit MaintenancePage(const ui::Services& services, QWidget* parent = nullptr);

signals:
    // Offers and their purchases were purged: the lists run again.
    void offersPurged();
    // The tables were closed and opened again (pack, index rebuild); the
    // lists show them again.
    void tablesReopened();
    // Every table was emptied: every list shows nothing, criteria aside.
    void dataWiped();

private:
    void purge();
    void pack();
    void rebuildIndexes();
    void recountPurchases();
    void wipe();
    // Opens the tables again; a failure is shown. False then.
    bool reopenTables();

    const ui::Services& services_;
    ui::CheckedDateEdit* purgeDate_;
    QGroupBox* progress_;
    QLabel* progressLabel_;
};

} // namespace app
