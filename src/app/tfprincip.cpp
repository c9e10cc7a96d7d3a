#include "app/tfprincip.h"

#include "accounts/accounts.h"
#include "accounts/tfcremodcpte.h"
#include "app/settingspage.h"
#include "app/tfapropos.h"
#include "store/database.h"
#include "store/helpers.h"
#include "ui/builders.h"
#include "ui/checkeddateedit.h"
#include "ui/desktop.h"
#include "ui/gradient.h"
#include "ui/grid.h"
#include "ui/prompts.h"
#include "ui/querymodel.h"
#include "ui/valuelists.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

namespace app {

namespace {

QWidget* page(const char* name) {
    auto* w = new QWidget;
    w->setObjectName(name);
    ui::paintGradientBehind(w);
    return w;
}

QTableView* grid(QWidget* parent, const char* name, store::Query& query,
                 const QList<ui::GridColumn>& columns) {
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    ui::bindGrid(view, query, columns);
    return view;
}

QAction* action(QWidget* owner, const char* name, const QString& caption) {
    auto* a = new QAction(caption, owner);
    a->setObjectName(name);
    owner->addAction(a);
    return a;
}

void separatorAction(QWidget* owner) {
    auto* a = new QAction(owner);
    a->setSeparator(true);
    owner->addAction(a);
}

// A picker with a "Ne pas tenir compte" box beside it, in its own group.
QGroupBox* ignorableDate(QWidget* parent, const QString& title, ui::CheckedDateEdit** picker,
                         const char* pickerName, QCheckBox** box, const char* boxName,
                         const QString& hint = {}) {
    auto* group = new QGroupBox(title, parent);
    *picker = new ui::CheckedDateEdit(group);
    (*picker)->setObjectName(pickerName);
    *box = new QCheckBox("Ne pas tenir compte", group);
    (*box)->setObjectName(boxName);
    if (!hint.isEmpty()) (*box)->setToolTip(hint);
    auto* rows = new QVBoxLayout(group);
    rows->addWidget(*picker);
    rows->addWidget(*box);
    return group;
}

// Narrower tab margins (with a slightly smaller font), so that the six
// captions of the page control fit the design width without scroll arrows.
class CompactTabStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        int value = QProxyStyle::pixelMetric(metric, option, widget);
        return metric == PM_TabBarTabHSpace ? value / 2 : value;
    }
};

// A list whose statement fails stays empty.
void fill(store::Query& query, const QString& statement) {
    try {
        store::openQuery(query, statement);
    } catch (const std::exception&) {
    }
}

const QString SortHint = QString::fromUtf8(
    "En cliquant sur les entetes de colonnes vous pouvez trier la liste affichée");

} // namespace

TFprincip::TFprincip(const AppContext& context, QWidget* parent)
    : QMainWindow(parent), context_(context),
      db_(std::make_unique<store::Database>(context.dataFolder)) {
    setObjectName("TFprincip");
    xQuery1_ = new store::Query("xQuery1", *db_, this);
    xQueryoffre_ = new store::Query("xQueryoffre", *db_, this);
    xQueryoffcpt_ = new store::Query("xQueryoffcpt", *db_, this);
    xQuerystatcomptes_ = new store::Query("xQuerystatcomptes", *db_, this);

    setWindowTitle("Palvoritenda - GESTION DES PRODUITS REMBOURSES");
    ui::paintGradientBehind(this);

    auto* central = new QWidget(this);
    central->setObjectName("central");

    auto* topRow = new QHBoxLayout;
    auto* sRecharger = ui::button(central, "SRecharger", "Recharger une sauvegarde");
    auto* sSauvegarder = ui::button(central, "SSauvegarder", "Faire Une sauvegarde");
    auto* sInfos = ui::button(central, "SInfos", "Infos");
    auto* sAide = ui::button(central, "SAide", "Aide");
    for (auto* b : {sRecharger, sSauvegarder, sInfos, sAide})
        topRow->addWidget(b);
    topRow->addStretch();
    connect(sRecharger, &QPushButton::clicked, this, &TFprincip::SRechargerClick);
    connect(sSauvegarder, &QPushButton::clicked, this, &TFprincip::SSauvegarderClick);
    connect(sInfos, &QPushButton::clicked, this, &TFprincip::SInfosClick);
    connect(sAide, &QPushButton::clicked, this, &TFprincip::SAideClick);

    PagePrincipal_ = new QTabWidget(central);
    PagePrincipal_->setObjectName("PagePrincipal");
    // Six captions must fit the design width without scroll arrows.
    PagePrincipal_->setUsesScrollButtons(false);
    auto* tabStyle = new CompactTabStyle;
    tabStyle->setParent(PagePrincipal_);
    PagePrincipal_->tabBar()->setStyle(tabStyle);
    QFont tabFont = PagePrincipal_->tabBar()->font();
    tabFont.setPointSizeF(tabFont.pointSizeF() * 0.92);
    PagePrincipal_->tabBar()->setFont(tabFont);
    PagePrincipal_->addTab(buildAccountsPage(), "Gestion des Comptes");
    PagePrincipal_->addTab(buildOffersPage(), "Gestions des Offres");
    PagePrincipal_->addTab(buildPurchasesPage(), "Gestion des Achats / Remboursement");
    PagePrincipal_->addTab(buildStatisticsPage(), "Statistiques");
    PagePrincipal_->addTab(buildSettingsPages(), QString::fromUtf8("Paramètres"));
    PagePrincipal_->addTab(buildImportPage(), "Import Quozelt");
    PagePrincipal_->setCurrentIndex(1);

    auto* bottomRow = new QHBoxLayout;
    auto* forum = ui::button(central, "BForumQuozelt", "Aller sur le forum Quozelt");
    auto* partner = ui::button(central, "BPartenaire", "Bons plans remboursement",
                               "Ouvrir le site partenaire dans le navigateur");
    auto* quit = ui::button(central, "SQuitter", "Quitter", "Quitter le Logiciel");
    bottomRow->addWidget(forum);
    bottomRow->addWidget(partner);
    bottomRow->addStretch();
    bottomRow->addWidget(quit);
    connect(forum, &QPushButton::clicked, this, &TFprincip::BForumQuozeltClick);
    connect(partner, &QPushButton::clicked, this, &TFprincip::BPartenaireClick);
    connect(quit, &QPushButton::clicked, this, &QWidget::close);

    auto* column = new QVBoxLayout(central);
    column->addLayout(topRow);
    column->addWidget(PagePrincipal_, 1);
    column->addLayout(bottomRow);
    setCentralWidget(central);

    auto* status = new QLabel(QString::fromUtf8("Dossier des données : ") + context_.dataFolder);
    status->setObjectName("labstatut");
    statusBar()->setObjectName("StatusBar1");
    statusBar()->setSizeGripEnabled(false);
    statusBar()->addWidget(status, 1);

    resize(DesignWidth, DesignHeight);
    centreOnScreen();
}

TFprincip::~TFprincip() = default;

QWidget* TFprincip::buildAccountsPage() {
    QWidget* w = page("tabcomptes");
    DBGrid1_ = grid(w, "DBGrid1", *xQuery1_,
                    {{"INTITULE", 200, "co_intit"}, {"TITULAIRE", 250, "co_nomb"}});

    auto* acajoutcompte = action(DBGrid1_, "acajoutcompte", "Ajouter Compte");
    auto* acvisumodifcompte = action(DBGrid1_, "acvisumodifcompte", "Voir/Modifier Compte");
    auto* acsupprimecompte = action(DBGrid1_, "acsupprimecompte", "Supprimer Compte");
    separatorAction(DBGrid1_);
    auto* acouvrecomptedoc1 = action(DBGrid1_, "acouvrecomptedoc1", "Ouvrir Document 1");
    auto* acouvrecomptedoc2 = action(DBGrid1_, "acouvrecomptedoc2", "Ouvrir Document 2");
    separatorAction(DBGrid1_);
    // The bank-detail pages come with the printing code.
    action(DBGrid1_, "acimprimerib", "Imprimer page rib");
    action(DBGrid1_, "acimprimeribcoord",
           QString::fromUtf8("Imprimer page avec rib et coordonnées"));
    DBGrid1_->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(acajoutcompte, &QAction::triggered, this, &TFprincip::acajoutcompteExecute);
    connect(acvisumodifcompte, &QAction::triggered, this, &TFprincip::acvisumodifcompteExecute);
    connect(acsupprimecompte, &QAction::triggered, this, &TFprincip::acsupprimecompteExecute);
    connect(acouvrecomptedoc1, &QAction::triggered, this, &TFprincip::acouvrecomptedoc1Execute);
    connect(acouvrecomptedoc2, &QAction::triggered, this, &TFprincip::acouvrecomptedoc2Execute);
    ui::onDoubleClick(DBGrid1_, [acvisumodifcompte] { acvisumodifcompte->trigger(); });

    auto* add = ui::button(w, "sajoutcompte", "Ajouter");
    auto* change = ui::button(w, "svisumodifcompte", "Voir/Modifier");
    auto* remove = ui::button(w, "ssupprimecompte", "Supprimer");
    connect(add, &QPushButton::clicked, acajoutcompte, &QAction::trigger);
    connect(change, &QPushButton::clicked, acvisumodifcompte, &QAction::trigger);
    connect(remove, &QPushButton::clicked, acsupprimecompte, &QAction::trigger);

    auto* help =
        new QLabel(QString::fromUtf8("En cliquant avec le bouton droit de la souris sur un compte, "
                                     "vous accederez à certaines fonctions (impression ...)"),
                   w);
    help->setObjectName("labaidecomptes");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(change);
    buttons->addWidget(remove);
    buttons->addStretch();
    auto* gridRow = new QHBoxLayout;
    gridRow->addWidget(DBGrid1_);
    gridRow->addStretch();
    DBGrid1_->setMinimumWidth(200 + 250 + 2 * DBGrid1_->frameWidth() + 20);

    auto* layout = new QVBoxLayout(w);
    layout->addLayout(gridRow, 1);
    layout->addLayout(buttons);
    layout->addWidget(help);
    return w;
}

QWidget* TFprincip::buildOffersPage() {
    QWidget* w = page("taboffres");
    using ui::CellFormat;
    dbgridoffre_ = grid(w, "dbgridoffre", *xQueryoffre_,
                        {{"TYPE", 40, "o_type", QToolTip::palette().color(QPalette::ToolTipBase)},
                         {"MARQUE", 110, "o_marque", QColor(0xFCF1B1)},
                         {"PRODUIT", 160, "o_produit", QColor(0xFDE89F)},
                         {"Gestionnaire", 100, "o_gestion", QColor(0xF9E991)},
                         {"Date de Fin", 72, "o_datefin", QColor(0xFFD975), CellFormat::Date},
                         {"Rayon", 80, "o_rayon", QColor(0xFAE0AB)},
                         {"Preuve A", 55, "o_preuve", QColor(0xEECE6F)},
                         {"Achats", 45, "o_nbachat", QColor(0xF8DB3A)},
                         {"Quozelt", 50, "o_numzelt", QColor(0xFAD130)},
                         {"Sel", 28, "o_top", QColor(0xFACB6B)}});
    dbgridoffre_->setToolTip(SortHint);
    auto* counter = new QLabel(w);
    counter->setObjectName("labnboffre");
    auto* types = new QLabel(
        QString::fromUtf8("TYPE: SOR : Satisfait ou Remboursé , ODR : 100% remboursé"), w);
    types->setObjectName("labtypes");
    auto* layout = new QVBoxLayout(w);
    layout->addWidget(dbgridoffre_, 1);
    layout->addWidget(counter);
    layout->addWidget(types);
    return w;
}

QWidget* TFprincip::buildPurchasesPage() {
    QWidget* w = page("tabachats");
    auto* criteria =
        new QGroupBox(QString::fromUtf8("Restreindre l'affichage aux achats/remboursements "
                                        "correspondants aux critères suivants"),
                      w);
    criteria->setObjectName("grcriteresachat");
    auto* from = ignorableDate(
        criteria, QString::fromUtf8("Date d'achat de début"), &dtdateachatdeb_, "dtdateachatdeb",
        &chdateachatdeb_, "chdateachatdeb",
        QString::fromUtf8(
            "Cocher la case pour ne pas tenir compte de la date d'achat de début saisie"));
    auto* to = ignorableDate(
        criteria, "Date d'achat de fin", &dtdateachatfin_, "dtdateachatfin", &chdateachatfin_,
        "chdateachatfin",
        QString::fromUtf8(
            "Cocher la case pour ne pas tenir compte de la date d'achat de fin saisie"));
    chdateachatdeb_->setChecked(true);
    chdateachatfin_->setChecked(true);
    auto* criteriaRow = new QHBoxLayout(criteria);
    criteriaRow->addWidget(from);
    criteriaRow->addWidget(to);
    criteriaRow->addStretch();

    using ui::CellFormat;
    DBGridachat_ = grid(w, "DBGridachat", *xQueryoffcpt_,
                        {{"Date Achat", 72, "oc_datea", QColor(0xFFFBF0), CellFormat::Date},
                         {"Compte", 110, "co_intit", QColor(0xEAECAA)},
                         {"Marque", 110, "o_marque", QColor(0xE6DE7D)},
                         {"Produit", 150, "o_produit", QColor(0xF8E789)},
                         {QString::fromUtf8("Mt Payé"), 60, "oc_mtp", QColor(0xECEEB9),
                          CellFormat::Cents, ui::AmountBlue},
                         {QString::fromUtf8("Rb Prévu"), 60, "oc_mtrb", QColor(0xEEDC5B),
                          CellFormat::Cents, ui::AmountBlue},
                         {"Mt Remb", 60, "oc_mtremb", QColor(0xF0E699), CellFormat::Cents,
                          ui::AmountBlue, ui::NothingReceivedRed},
                         {"Date Remb", 72, "oc_dater", QColor(0xF8EB49), CellFormat::Date}});
    DBGridachat_->setToolTip(SortHint);
    auto* layout = new QVBoxLayout(w);
    layout->addWidget(criteria);
    layout->addWidget(DBGridachat_, 1);
    return w;
}

QWidget* TFprincip::buildStatisticsPage() {
    QWidget* w = page("tabstatistiques");
    auto* criteria = new QGroupBox(QString::fromUtf8("Critères d'affichage"), w);
    criteria->setObjectName("grcriteresstat");

    auto [which, raDateachat, raDateremb] =
        ui::radioPair(criteria, QString::fromUtf8("Date à prendre en compte"), "raDateachat",
                      "Date d'achat", "raDateremb", "Date de remboursement");
    raDateachat->setChecked(true);
    raDateachat->setToolTip(
        QString::fromUtf8("Cocher cette case pour que la date prise en compte dans le critère "
                          "d'intervalle de dates soit la date d'achat"));
    raDateremb->setToolTip(
        QString::fromUtf8("Cocher cette case pour que la date prise en compte dans le critère "
                          "d'intervalle de dates soit la date de remboursement"));

    QCheckBox* ignoreFrom = nullptr;
    QCheckBox* ignoreTo = nullptr;
    auto* from = ignorableDate(criteria, QString::fromUtf8("Date de début"), &edatedebstat_,
                               "edatedebstat", &ignoreFrom, "Chdatedebstat");
    auto* to = ignorableDate(criteria, "Date de fin", &edatefinstat_, "edatefinstat", &ignoreTo,
                             "chdatefinstat");
    auto* show =
        ui::button(criteria, "saffichestatgene", "Afficher",
                   QString::fromUtf8("Afficher les statistiques par rapport aux critères choisis"));

    auto* criteriaRow = new QHBoxLayout(criteria);
    criteriaRow->addWidget(which);
    criteriaRow->addWidget(from);
    criteriaRow->addWidget(to);
    criteriaRow->addWidget(show);
    criteriaRow->addStretch();

    auto* tabs = new QTabWidget(w);
    tabs->setObjectName("pagestat");
    tabs->addTab(page("tabstatgene"), "Statistiques Generales");
    QWidget* perAccount = page("tabstatcomptes");
    auto* statGrid = grid(perAccount, "dbgridstatcomptes", *xQuerystatcomptes_,
                          {{"Comptes", 200, "co_intit", QColor(0xFFFBF0)},
                           {"Nbre Achats", 80, "nbachat", QColor(0xECCCDE)},
                           {"Mt Achat", 80, "mtachat", QColor(0xC0DCC0), ui::CellFormat::Cents},
                           {"Mt Remb", 80, "mtremb", QColor(0xECEEB9), ui::CellFormat::Cents}});
    statGrid->setToolTip(SortHint);
    (new QVBoxLayout(perAccount))->addWidget(statGrid);
    tabs->addTab(perAccount, "Statistiques par compte");

    auto* layout = new QVBoxLayout(w);
    layout->addWidget(criteria);
    layout->addWidget(tabs, 1);
    return w;
}

QWidget* TFprincip::buildSettingsPages() {
    QWidget* w = page("tabparametres");
    auto* tabs = new QTabWidget(w);
    tabs->setObjectName("PageParametres");
    settingsPage_ = new SettingsPage(context_.prompts);
    settingsPage_->setObjectName("tabparametresgeneraux");
    ui::paintGradientBehind(settingsPage_);
    connect(settingsPage_, &SettingsPage::applyRequested, this, &TFprincip::applySettings);
    tabs->addTab(settingsPage_, "Parametres Generaux");
    tabs->addTab(buildMaintenancePage(), QString::fromUtf8("Opérations Diverses"));
    (new QVBoxLayout(w))->addWidget(tabs);
    return w;
}

QWidget* TFprincip::buildMaintenancePage() {
    QWidget* w = page("taboperationsdiverses");

    auto* lists = new QGroupBox("Listes de choix", w);
    auto* brands = ui::button(lists, "sdetruiremarques", "Detruire le choix des  marques");
    auto* handlers =
        ui::button(lists, "sdetruiregestionnaire", "Detruire le choix des  gestionnaires");
    auto* recipients = ui::button(
        lists, "sdetruireemaildestinataire", "Detruire le choix des destinataires",
        "Detruire la liste des emails des destinataires (pour la fonction d'envoi d'emails)");
    auto* listRows = new QVBoxLayout(lists);
    for (auto* b : {brands, handlers, recipients})
        listRows->addWidget(b);
    connect(brands, &QPushButton::clicked, this, &TFprincip::sdetruiremarquesClick);
    connect(handlers, &QPushButton::clicked, this, &TFprincip::sdetruiregestionnaireClick);
    connect(recipients, &QPushButton::clicked, this, &TFprincip::sdetruireemaildestinataireClick);

    auto* tables = new QGroupBox("Fichiers de la base", w);
    auto* reindex = ui::button(tables, "Sregenereindex",
                               QString::fromUtf8("Regénerer les fichiers index (MDX)"));
    auto* recount = ui::button(
        tables, "bregenerernbachat", QString::fromUtf8("Regénerer nb achat dans les offres"),
        QString::fromUtf8(
            "Régénerer l'information 'nombre d'achats' dans chacune des fiches offre"));
    auto* pack = ui::button(tables, "bcompressebase", "Compression de la base");
    auto* tableRows = new QVBoxLayout(tables);
    for (auto* b : {reindex, recount, pack})
        tableRows->addWidget(b);
    connect(reindex, &QPushButton::clicked, this, &TFprincip::SregenereindexClick);
    connect(recount, &QPushButton::clicked, this, &TFprincip::bregenerernbachatClick);
    connect(pack, &QPushButton::clicked, this, &TFprincip::bcompressebaseClick);

    auto* exceptional = new QGroupBox(QString::fromUtf8("Opération exceptionnelle"), w);
    auto* wipe = ui::button(exceptional, "sdetruiretoutedonnee",
                            QString::fromUtf8("Reinitialiser toutes les données"));
    (new QVBoxLayout(exceptional))->addWidget(wipe);
    connect(wipe, &QPushButton::clicked, this, &TFprincip::sdetruiretoutedonneeClick);

    auto* purge = new QGroupBox("Epuration de la base", w);
    auto* purgeDate = new ui::CheckedDateEdit(purge);
    purgeDate->setObjectName("edateperimee");
    purgeDate->setDate(QDate(2003, 12, 31));
    auto* launch = ui::button(purge, "BitBtn1", "Lancer la suppression");
    connect(launch, &QPushButton::clicked, this, &TFprincip::BitBtn1Click);
    auto* progress = new QGroupBox("Progression", purge);
    progress->setObjectName("grprogression");
    auto* progressLabel = new QLabel(progress);
    progressLabel->setObjectName("labprogepu");
    (new QVBoxLayout(progress))->addWidget(progressLabel);
    progress->hide();
    auto* purgeGrid = new QGridLayout(purge);
    purgeGrid->addWidget(new QLabel("Date de fin maximum ", purge), 0, 0);
    purgeGrid->addWidget(purgeDate, 0, 1);
    purgeGrid->addWidget(launch, 0, 2);
    purgeGrid->addWidget(
        new QLabel(
            QString::fromUtf8("Seules les offres dont la date de fin est inferieure à la date "
                              "saisie et dont tous les achats ont ete remboursés"),
            purge),
        1, 0, 1, 4);
    purgeGrid->addWidget(new QLabel(QString::fromUtf8("seront supprimées"), purge), 2, 0, 1, 4);
    purgeGrid->addWidget(progress, 3, 0, 1, 2);
    purgeGrid->setColumnStretch(3, 1);

    auto* layout = new QGridLayout(w);
    layout->addWidget(lists, 0, 0);
    layout->addWidget(tables, 0, 1);
    layout->addWidget(purge, 1, 0, 1, 2);
    layout->addWidget(exceptional, 2, 0);
    layout->setRowStretch(3, 1);
    return w;
}

QWidget* TFprincip::buildImportPage() {
    QWidget* w = page("tabimportquozelt");
    auto* title = new QLabel("IMPORTATION DES FICHES A PARTIR DU SITE QUOZELT", w);
    title->setObjectName("labtitreimport");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* note =
        new QLabel(QString::fromUtf8("Les offres de type 'bon plan' ne sont pas importées"), w);
    QFont italic = note->font();
    italic.setItalic(true);
    note->setFont(italic);

    auto [origin, france, belgium] =
        ui::radioPair(w, "ORIGINE DES OFFRES", "raoffrefrance", "Offres Francaises",
                      "raoffrebelgique", "Offres Belges");
    origin->setObjectName("grorigine");
    raoffrefrance_ = france;
    raoffrebelgique_ = belgium;

    auto* layout = new QVBoxLayout(w);
    layout->addWidget(title);
    layout->addWidget(note);
    auto* originRow = new QHBoxLayout;
    originRow->addWidget(origin);
    originRow->addStretch();
    layout->addLayout(originRow);
    layout->addStretch();
    return w;
}

void TFprincip::centreOnScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void TFprincip::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && startUpPending_) startUp();
}

void TFprincip::startUp() {
    if (!startUpPending_) return;
    lists_.importAddress.clear();
    readSettings();
    startUpPending_ = false;
    showSettings();
    setStartDates();
    lists_.offerSortIndex = 1;
    lists_.purchaseSortIndex = 1;
    lists_.statsSortIndex = 1;
    lists_.offerCondition.clear();
    lists_.purchaseCondition.clear();
    reopenTables();
    fillAccountList();
    fillOfferList();
    fillPurchaseList();
}

void TFprincip::reopenTables() {
    try {
        db_->reopenTables();
    } catch (const std::exception& e) {
        // Nothing was written: the files stay as they were for another try.
        context_.prompts->error(
            "Erreur",
            QString::fromUtf8(
                "Les tables du dossier des données n'ont pas pu être ouvertes :\n%1\n\n%2\n\n"
                "Aucune donnée n'a été modifiée. Vérifiez que le dossier est accessible en "
                "écriture et que ses fichiers ne sont pas endommagés, puis relancez le logiciel.")
                .arg(QDir::toNativeSeparators(context_.dataFolder),
                     QString::fromStdString(e.what())));
    }
}

void TFprincip::fillAccountList() {
    fill(*xQuery1_, "select * from compte order by co_nucpte");
}

void TFprincip::fillOfferList() {
    fill(*xQueryoffre_, "select * from offre order by  o_type  ,   o_marque   ,  o_produit ");
}

void TFprincip::fillPurchaseList() {
    fill(*xQueryoffcpt_, QStringLiteral("select * from offcpt ") + ", offre , compte " +
                             " where offcpt.oc_nuoffre=offre.o_nuoffre " +
                             " and offcpt.oc_nucpt= compte.co_nucpte" + " order by oc_datea ");
}

void TFprincip::closeQueriesAndTables() {
    for (store::Query* q : {xQuery1_, xQueryoffcpt_, xQueryoffre_, xQuerystatcomptes_})
        q->close();
    db_->closeTables();
}

void TFprincip::setStartDates() {
    QDate today = QDate::currentDate();
    QDate first(today.year(), 1, 1);
    QDate last(today.year(), 12, 31);
    edatedebstat_->setDate(first);
    edatefinstat_->setDate(last);
    chdateachatdeb_->setChecked(true);
    chdateachatfin_->setChecked(true);
    dtdateachatdeb_->setDate(first);
    dtdateachatfin_->setDate(last);
}

bool TFprincip::readSettings() {
    bool read = readSettingsFile(settingsPath(context_.dataFolder), settings_);
    if (read && settings_.hasGeometry()) restoreGeometryFromSettings();
    stampPrice_ = settings_.stampPrice;
    lists_.offerSortDescending = false;
    lists_.purchaseSortDescending = false;
    return read;
}

void TFprincip::restoreGeometryFromSettings() {
    QRect frame(settings_.left, settings_.top, settings_.width, settings_.height);
    resize(settings_.width, settings_.height);
    // A position on a screen that is no longer there would leave the window out of reach.
    if (QGuiApplication::screenAt(frame.topLeft() + QPoint(20, 10)))
        move(frame.topLeft());
    else
        centreOnScreen();
    auto widths = [](const auto& stored) { return QList<int>(stored.begin(), stored.end()); };
    ui::setColumnWidths(DBGrid1_, widths(settings_.accountColumns));
    ui::setColumnWidths(dbgridoffre_, widths(settings_.offerColumns));
    ui::setColumnWidths(DBGridachat_, widths(settings_.purchaseColumns));
}

void TFprincip::showSettings() {
    settingsPage_->showSettings(settings_, stampPrice_);
    raoffrebelgique_->setChecked(settings_.isBelgianOrigin());
    raoffrefrance_->setChecked(!settings_.isBelgianOrigin());
}

void TFprincip::applySettings() {
    settingsPage_->applySettings(settings_, stampPrice_);
}

bool TFprincip::saveSettings() {
    settings_.stampPrice = stampPrice_;
    const bool special =
        windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    QRect client = special ? normalGeometry() : geometry();
    QPoint frameOffset = geometry().topLeft() - pos();
    settings_.left = client.x() - frameOffset.x();
    settings_.top = client.y() - frameOffset.y();
    settings_.width = client.width();
    settings_.height = client.height();
    auto store = [](auto& stored, const QList<int>& widths) {
        for (size_t i = 0; i < stored.size(); ++i)
            stored[i] = widths[int(i)];
    };
    store(settings_.accountColumns, ui::columnWidths(DBGrid1_, 2));
    store(settings_.offerColumns, ui::columnWidths(dbgridoffre_, 8));
    store(settings_.purchaseColumns, ui::columnWidths(DBGridachat_, 8));

    if (writeSettingsFile(settingsPath(context_.dataFolder), settings_)) return true;
    QApplication::beep();
    context_.prompts->error(QString::fromUtf8("Fichier non sauvegardé !!"),
                            QString::fromUtf8("Il y a eu un problème"));
    return false;
}

void TFprincip::closeEvent(QCloseEvent* event) {
    if (!shutDown_) {
        shutDown_ = true;
        // Before the start-up pass the record holds nothing read: writing it
        // would replace the user's settings with zeros.
        if (!startUpPending_) saveSettings();
        closeQueriesAndTables();
        // The backup offered when quitting joins here with the backup code.
    }
    event->accept();
}

void TFprincip::SInfosClick() {
    if (context_.forms && context_.forms->apropos) context_.forms->apropos->exec();
}

void TFprincip::SAideClick() {
    context_.desktop->openFile(context_.dataFolder + HelpFileName); // silent when it fails
}

void TFprincip::BForumQuozeltClick() {
    context_.desktop->openAddress(ForumAddress);
}

void TFprincip::BPartenaireClick() {
    context_.desktop->openAddress(PartnerAddress);
}

// ---------------------------------------------------------------------------
// Accounts page.

qint64 TFprincip::currentAccount() const {
    const sql::ResultSet& rows = xQuery1_->rows();
    return rows.eof() ? 0 : store::fieldInt(rows, "co_nucpte");
}

void TFprincip::acajoutcompteExecute() {
    accounts::Tfcremodcpte* window = context_.forms->cremodcpte;
    window->setMode("C");
    window->exec();
    if (window->result() == "OK") fillAccountList();
}

void TFprincip::acvisumodifcompteExecute() {
    const qint64 account = currentAccount();
    if (account == 0) return;
    accounts::Tfcremodcpte* window = context_.forms->cremodcpte;
    window->setMode("M");
    window->setAccountNumber(account);
    window->setListQuery(xQuery1_);
    window->exec();
}

void TFprincip::acsupprimecompteExecute() {
    const qint64 account = currentAccount();
    if (account == 0) return;
    const QString title = store::fieldText(xQuery1_->rows(), "co_intit");
    if (!context_.prompts->askYesNo("Demande de confirmation", "Suppression du Compte " + title,
                                    ui::PromptIcon::Question))
        return;
    xQuery1_->deleteCurrent();
    // The purchases go only once their account has gone, so that a refused
    // delete leaves both.
    if (!db_->runStatement(QStringLiteral("delete from compte where co_nucpte=%1").arg(account)))
        ui::refusedChange(*context_.prompts,
                          QString::fromUtf8("Le compte n'a pas pu être supprimé."),
                          db_->lastError());
    else if (!db_->runStatement(
                 QStringLiteral("delete from offcpt where oc_nucpt=%1").arg(account)))
        ui::refusedChange(*context_.prompts,
                          QString::fromUtf8("Le compte a été supprimé, mais pas ses achats."),
                          db_->lastError());
    fillAccountList();
}

void TFprincip::acouvrecomptedoc1Execute() {
    accounts::openAccountDocument(*db_, *context_.desktop, currentAccount(), 1);
}

void TFprincip::acouvrecomptedoc2Execute() {
    accounts::openAccountDocument(*db_, *context_.desktop, currentAccount(), 2);
}

// ---------------------------------------------------------------------------
// "Opérations Diverses".

void TFprincip::sdetruiremarquesClick() {
    ui::clearValueList(*context_.prompts, *db_, 2);
}

void TFprincip::sdetruiregestionnaireClick() {
    ui::clearValueList(*context_.prompts, *db_, 1);
}

void TFprincip::sdetruireemaildestinataireClick() {
    ui::clearValueList(*context_.prompts, *db_, 3);
}

} // namespace app
