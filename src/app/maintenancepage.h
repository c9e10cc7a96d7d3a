#pragma once
// The sub-page "Opérations Diverses": the remembered value lists, the table
// files, the purge of ended offers and the wipe of all data.

#include "ui/services.h"

#include <QWidget>

namespace app {

class MaintenancePage : public QWidget {
    Q_OBJECT
public:
    explicit MaintenancePage(const ui::Services& services, QWidget* parent = nullptr);

private:
    const ui::Services& services_;
};

} // namespace app
