#pragma once
// The main window: top row of commands, the pages, the bottom row of links and
// quitting, and a status bar. It runs the start-up pass on its first
// activation and the shutdown when it closes.

#include "app/context.h"
#include "app/settings.h"

#include <QMainWindow>

#include <functional>

class QRadioButton;
class QTabWidget;
class QTableView;
class QCheckBox;
class QLabel;

namespace ui {
class CheckedDateEdit;
}

namespace app {

class SettingsPage;

class TFprincip : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 777;
    static constexpr int DesignHeight = 627;

    explicit TFprincip(const AppContext& context, QWidget* parent = nullptr);

    // Where the data layer plugs in. Each may be left empty.
    struct DataHooks {
        // Opens the four tables of the data folder, creating missing tables and indexes.
        std::function<void()> openTables;
        // Fills the accounts, offers and purchases lists (no condition, sort index 1).
        std::function<void()> fillLists;
        // Closes the queries, then the tables.
        std::function<void()> closeTables;
    };
    void setDataHooks(DataHooks hooks) { hooks_ = std::move(hooks); }

    // Kept for the whole run by the pages that sort and filter.
    struct ListState {
        int offerSortIndex = 1;
        bool offerSortDescending = false;
        int purchaseSortIndex = 1;
        bool purchaseSortDescending = false;
        int statsSortIndex = 1;
        QString offerCondition;
        QString purchaseCondition;
        QString importAddress; // cached address of the import server
    };
    ListState& lists() { return lists_; }

    const AppContext& context() const { return context_; }
    const QString& dataFolder() const { return context_.dataFolder; }
    Settings& settings() { return settings_; }
    // The working stamp price, added to expected refunds when postage is refunded.
    double stampPrice() const { return stampPrice_; }

    QTableView* accountsGrid() const { return DBGrid1_; }
    QTableView* offersGrid() const { return dbgridoffre_; }
    QTableView* purchasesGrid() const { return DBGridachat_; }

    // The start-up pass: settings, tables, lists. Runs once; the first
    // activation of the window calls it.
    void startUp();
    bool startUpPending() const { return startUpPending_; }

    bool readSettings();
    void showSettings();
    void applySettings();
    bool saveSettings();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void SInfosClick();
    void SAideClick();
    void BForumQuozeltClick();
    void BPartenaireClick();

    // Commands whose work comes with the backup, value-list and maintenance code.
    void SRechargerClick() {}
    void SSauvegarderClick() {}
    void sdetruiremarquesClick() {}
    void sdetruiregestionnaireClick() {}
    void sdetruireemaildestinataireClick() {}
    void sdetruiretoutedonneeClick() {}
    void SregenereindexClick() {}
    void bregenerernbachatClick() {}
    void bcompressebaseClick() {}
    void BitBtn1Click() {}

private:
    QWidget* buildAccountsPage();
    QWidget* buildOffersPage();
    QWidget* buildPurchasesPage();
    QWidget* buildStatisticsPage();
    QWidget* buildSettingsPages();
    QWidget* buildMaintenancePage();
    QWidget* buildImportPage();
    void centreOnScreen();
    void restoreGeometryFromSettings();
    void setStartDates();

    AppContext context_;
    DataHooks hooks_;
    ListState lists_;
    Settings settings_;
    double stampPrice_ = 0;
    bool startUpPending_ = true;
    bool shutDown_ = false;

    QTabWidget* PagePrincipal_ = nullptr;
    QTableView* DBGrid1_ = nullptr;
    QTableView* dbgridoffre_ = nullptr;
    QTableView* DBGridachat_ = nullptr;
    SettingsPage* settingsPage_ = nullptr;
    QRadioButton* raoffrefrance_ = nullptr;
    QRadioButton* raoffrebelgique_ = nullptr;
    ui::CheckedDateEdit* edatedebstat_ = nullptr;
    ui::CheckedDateEdit* edatefinstat_ = nullptr;
    ui::CheckedDateEdit* dtdateachatdeb_ = nullptr;
    ui::CheckedDateEdit* dtdateachatfin_ = nullptr;
    QCheckBox* chdateachatdeb_ = nullptr;
    QCheckBox* chdateachatfin_ = nullptr;
};

// The web addresses of the bottom row.
inline constexpr const char* ForumAddress = "http://forum.quozelt.fr/";
inline constexpr const char* PartnerAddress = "http://www.bonsplans-remboursement.fr/";
inline constexpr const char* HelpFileName = "palvor.chm";

} // namespace app
