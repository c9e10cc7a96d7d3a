#pragma once
// The application's windows for one run: the tables of the data folder, the
// services bundle every window is given, and the main window, which owns its
// pages and their modal windows.

#include "app/tfprincip.h"
#include "store/database.h"
#include "ui/services.h"

#include <memory>

namespace app {

class AppForms {
public:
    // `dataFolder` ends with a separator (dataFolderPath).
    AppForms(const QString& dataFolder, ui::Prompts& prompts, ui::Desktop& desktop,
             ui::PrintTarget& printTarget, const StartOptions& options = {});
    ~AppForms();
    AppForms(const AppForms&) = delete;
    AppForms& operator=(const AppForms&) = delete;

    TFprincip* principal() const { return principal_.get(); }
    const ui::Services& services() const { return services_; }
    store::Database& database() { return db_; }

private:
    store::Database db_;
    ui::Services services_;
    std::unique_ptr<TFprincip> principal_;
};

} // namespace app
