#pragma once
// The main window: top row of commands, the pages, the bottom row of links and
// quitting, and a status bar. It runs the start-up pass on its first
// activation and the shutdown when it closes.

#include "app/context.h"
#include "app/settings.h"

#include <QMainWindow>

#include <memory>

class QRadioButton;
class QTabWidget;
class QTableView;
class QCheckBox;
class QLabel;

namespace store {
class Database;
class Query;
} // namespace store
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
    ~TFprincip() override;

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

    // The tables of the data folder and the lists' query components, for the
    // whole run; every other window works through them.
    store::Database& database() const { return *db_; }
    store::Query& accountList() const { return *xQuery1_; }
    store::Query& offerList() const { return *xQueryoffre_; }
    store::Query& purchaseList() const { return *xQueryoffcpt_; }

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

    // Opens the four tables, creating missing ones; a failure is shown and
    // the lists stay empty.
    void reopenTables();
    // The lists as the start-up pass fills them.
    void fillAccountList();
    void fillOfferList();
    void fillPurchaseList();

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

    // Accounts page.
    void acajoutcompteExecute();
    void acvisumodifcompteExecute();
    void acsupprimecompteExecute();
    void acouvrecomptedoc1Execute();
    void acouvrecomptedoc2Execute();

    // "Opérations Diverses": the remembered value lists.
    void sdetruiremarquesClick();
    void sdetruiregestionnaireClick();
    void sdetruireemaildestinataireClick();

    // Commands whose work comes with the backup and maintenance code.
    void SRechargerClick() {}
    void SSauvegarderClick() {}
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
    void closeQueriesAndTables();
    // co_nucpte of the accounts list's current row; 0 when there is none.
    qint64 currentAccount() const;

    AppContext context_;
    std::unique_ptr<store::Database> db_;
    store::Query* xQuery1_;
    store::Query* xQueryoffre_;
    store::Query* xQueryoffcpt_;
    store::Query* xQuerystatcomptes_;
    store::Query* xqueryfonction_;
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
