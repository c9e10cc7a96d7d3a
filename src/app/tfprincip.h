#pragma once
// The main window: a frame of pages. It holds the top row of commands, the
// pages, the bottom row of links and quitting, and a status bar; it runs the
// start-up pass when first shown and the shutdown when it closes, and it
// connects the pages to one another. Each page owns its controls, its list
// and its commands.

#include "app/settings.h"
#include "import/hosts.h"
#include "ui/services.h"

#include <QMainWindow>

class QLayout;
class QTabWidget;

namespace accounts {
class AccountsPage;
}
namespace offers {
class OffersPage;
}
namespace purchases {
class PurchasesPage;
}
namespace stats {
class StatsPage;
}
namespace import {
class ImportPage;
}
namespace output {
class OfferCommands;
}

namespace app {

class BackupCommands;
class MaintenancePage;
class SettingsPage;
class Tfapropos;

// What `main` found out for the run besides the data folder.
struct StartOptions {
    // The user guide; empty: GuideFileName in the data folder.
    QString guideFile;
    // The data folder held no table: after the start-up pass, offer to bring
    // in the tables of another folder or a backup.
    bool offerExistingData = false;
};

class TFprincip : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 777;
    static constexpr int DesignHeight = 627;

    explicit TFprincip(const ui::Services& services, QWidget* parent = nullptr);
    ~TFprincip() override;

    // Before the window is first shown.
    void setStartOptions(const StartOptions& options) { options_ = options; }

    // The start-up pass: settings, tables, lists. Runs once; the window's
    // first showing calls it.
    void startUp();
    bool startUpPending() const { return startUpPending_; }

    // The record as this run holds it, and the working stamp price.
    const Settings& settings() const { return settings_; }
    double stampPrice() const { return stampPrice_; }
    // The origin of the last import, kept in the record for the next run.
    void rememberOrigin(bool belgian);

    accounts::AccountsPage* accountsPage() const { return accountsPage_; }
    offers::OffersPage* offersPage() const { return offersPage_; }
    purchases::PurchasesPage* purchasesPage() const { return purchasesPage_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The constructor's steps: the top row, the pages and the connections
    // between them, the page control, the bottom row, the status bar.
    QLayout* buildTopRow(QWidget* central);
    void createPages();
    QWidget* buildSettingsPages();
    void connectPages();
    void buildPageControl(QWidget* central, QWidget* settingsPages);
    QLayout* buildBottomRow(QWidget* central);
    void buildStatusBar();

    // Opens the four tables, creating missing ones; a failure is shown and
    // the lists stay empty.
    void reopenTables();
    // Tables opened short of records they announce are said to be damaged.
    void reportShortTables();
    // The lists as they stand, shown again from the tables.
    void fillLists();
    void readSettings();
    void showSettings();
    void applySettings();
    bool saveSettings();
    void restoreGeometryFromSettings();
    void centreOnScreen();
    void openHelp();
    // First start on an empty data folder: start empty, or bring data in.
    void offerExistingData();

    const ui::Services& services_;
    StartOptions options_;
    Settings settings_;
    double stampPrice_ = 0; // the working price, added to refunds when postage is refunded
    bool startUpPending_ = true;
    bool shutDown_ = false;

    QTabWidget* pages_;
    accounts::AccountsPage* accountsPage_;
    offers::OffersPage* offersPage_;
    purchases::PurchasesPage* purchasesPage_;
    stats::StatsPage* statsPage_;
    SettingsPage* settingsPage_;
    MaintenancePage* maintenancePage_;
    import::ImportPage* importPage_;
    output::OfferCommands* offerCommands_;
    Tfapropos* about_;
    BackupCommands* backups_;
};

// The web addresses of the bottom row.
inline const QString ForumAddress = import::siteHosts().forumAddress();
inline constexpr const char* PartnerAddress = "http://www.bonsplans-remboursement.fr/";
inline constexpr const char* HelpFileName = "palvor.chm";
// Our own guide, beside the executable of a portable folder.
inline constexpr const char* GuideFileName = "guide/index.html";

} // namespace app
