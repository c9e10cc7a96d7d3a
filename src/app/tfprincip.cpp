/*
 * Builds the main window: a top row of backup, about and help buttons, and a tab control with
 * seven work pages, one of them a nested pair of settings tabs. Below come link and quit buttons,
 * then a status bar with the data folder and a late-refund count. The pages are wired to each
 * other, so a change on one reloads another's list. Nothing is read at construction: the first
 * showEvent queues startUp, which reads the settings, opens the tables and fills the lists.
 * settings_ and stampPrice_ hold the settings until closeEvent writes them back, closes the tables
 * and may offer a backup.
 */
#include "app/tfprincip.h"

#include "accounts/accountspage.h"
#include "app/backupcommands.h"
#include "app/existingdata.h"
#include "app/maintenancepage.h"
#include "app/settingspage.h"
#include "app/tfapropos.h"
#include "backup/archive.h"
#include "followup/followuppage.h"
#include "import/importpage.h"
#include "offers/offerspage.h"
#include "output/offercommands.h"
#include "purchases/purchasespage.h"
#include "stats/statspage.h"
#include "store/database.h"
#include "store/dates.h"
#include "ui/builders.h"
#include "ui/desktop.h"
#include "ui/gradient.h"
#include "ui/prompts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace app {

namespace {

// Narrower tab margins (with a slightly smaller font), so that the seven
// captions of the page control fit the design width without scroll arrows.
class CompactTabStyle : public QProxyStyle {
public:
    // Only the horizontal space around a tab caption changes, cut to a third (12 pixels becomes
    // 4); every other metric comes from the wrapped style.
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        int value = QProxyStyle::pixelMetric(metric, option, widget);
        return metric == PM_TabBarTabHSpace ? value / 3 : value;
    }
};

// Copies any container with begin and end, such as the record's arrays of column widths, into a
// QList.
template <class Stored> QList<int> asList(const Stored& stored) {
    return QList<int>(stored.begin(), stored.end());
}

// Copies up to the shorter of the two lengths: extra widths are dropped, and slots without a width
// keep their stored value.
template <class Stored> void storeWidths(Stored& stored, const QList<int>& widths) {
    for (size_t i = 0; i < stored.size() && int(i) < widths.size(); ++i)
        stored[i] = widths[int(i)];
}

} // namespace

// The builder calls depend on their order. The pages must exist before the settings pages and
// connectPages use them. buildStatusBar runs after buildPageControl, so its findChildren search
// reaches the queries of pages that only then sit under this window.
TFprincip::TFprincip(const ui::Services& services, QWidget* parent)
    : QMainWindow(parent), services_(services) {
    setObjectName("TFprincip");
    setWindowTitle("Palvoritenda - GESTION DES PRODUITS REMBOURSES");
    ui::paintGradientBehind(this);

    auto* central = new QWidget(this);
    central->setObjectName("central");
    QLayout* topRow = buildTopRow(central);
    createPages();
    QWidget* settingsPages = buildSettingsPages();
    connectPages();
    buildPageControl(central, settingsPages);
    QLayout* bottomRow = buildBottomRow(central);

    auto* column = new QVBoxLayout(central);
    column->addLayout(topRow);
    column->addWidget(pages_, 1);
    column->addLayout(bottomRow);
    setCentralWidget(central);
    buildStatusBar();

    // The design size applies until startUp replaces it with a stored geometry.
    resize(DesignWidth, DesignHeight);
    centreOnScreen();
}

QLayout* TFprincip::buildTopRow(QWidget* central) {
    auto* topRow = new QHBoxLayout;
    auto* restore = ui::button(central, "SRecharger", "Rec&harger une sauvegarde");
    auto* backup = ui::button(central, "SSauvegarder", "Faire &Une sauvegarde");
    // After a restore, tried or done: the tables reopen, the offers without criteria.
    backups_ = new BackupCommands(services_, this, [this] {
        reopenTables();
        readFollowUpSettings();
        accountsPage_->fillAccountList();
        offersPage_->reloadOfferList({});
        purchasesPage_->fillPurchaseList();
    });
    connect(restore, &QPushButton::clicked, backups_, &BackupCommands::restoreBackup);
    connect(backup, &QPushButton::clicked, backups_, &BackupCommands::makeBackup);
    auto* info = ui::button(central, "SInfos", "I&nfos");
    auto* help = ui::button(central, "SAide", "Ai&de");
    for (auto* b : {restore, backup, info, help})
        topRow->addWidget(b);
    topRow->addStretch();
    about_ = new Tfapropos(this);
    about_->setDataFolder(services_.db.folder());
    // exec shows the about dialog modally; the same dialog is reused for each click.
    connect(info, &QPushButton::clicked, about_, &QDialog::exec);
    connect(help, &QPushButton::clicked, this, &TFprincip::openHelp);
    return topRow;
}

void TFprincip::createPages() {
    accountsPage_ = new accounts::AccountsPage(services_);
    offersPage_ = new offers::OffersPage(services_);
    purchasesPage_ = new purchases::PurchasesPage(services_);
    statsPage_ = new stats::StatsPage(services_);
    followUpPage_ = new followup::FollowUpPage(services_);
    importPage_ = new import::ImportPage(services_);
    // Created after the offers page, which it is given.
    offerCommands_ = new output::OfferCommands(services_, offersPage_, this);
}

QWidget* TFprincip::buildSettingsPages() {
    auto* settingsPages = new QWidget;
    ui::mainPage(settingsPages, "tabparametres");
    auto* settingsTabs = new QTabWidget(settingsPages);
    settingsTabs->setObjectName("PageParametres");
    // Created without a parent; adding it as a tab makes it a child of the settings tabs.
    settingsPage_ = new SettingsPage(services_.prompts);
    settingsPage_->setObjectName("tabparametresgeneraux");
    ui::paintGradientBehind(settingsPage_);
    settingsTabs->addTab(settingsPage_, "Parametres &Generaux");
    maintenancePage_ = new MaintenancePage(services_);
    settingsTabs->addTab(maintenancePage_, QString::fromUtf8("Opérations Di&verses"));
    (new QVBoxLayout(settingsPages))->addWidget(settingsTabs);
    return settingsPages;
}

void TFprincip::connectPages() {
    connect(accountsPage_, &accounts::AccountsPage::bankDetailsRequested, offerCommands_,
            &output::OfferCommands::printBankDetails);
    // A page that changes what another shows asks it to reload.
    connect(offersPage_, &offers::OffersPage::purchasesChanged, purchasesPage_,
            &purchases::PurchasesPage::reloadPurchaseList);
    connect(offersPage_, &offers::OffersPage::offersDeleted, purchasesPage_,
            &purchases::PurchasesPage::applyPurchaseCriteria);
    // The stored condition is reused, so the user's offer filter survives the reload.
    connect(purchasesPage_, &purchases::PurchasesPage::offersChanged, this,
            [this] { offersPage_->reloadOfferList(offersPage_->storedCondition()); });
    connect(followUpPage_, &followup::FollowUpPage::purchasesChanged, purchasesPage_,
            &purchases::PurchasesPage::reloadPurchaseList);
    connect(followUpPage_, &followup::FollowUpPage::offersChanged, this,
            [this] { offersPage_->reloadOfferList(offersPage_->storedCondition()); });
    connect(followUpPage_, &followup::FollowUpPage::mailRequested, offerCommands_,
            &output::OfferCommands::mailOffer);
    connect(importPage_, &import::ImportPage::offersImported, offersPage_,
            &offers::OffersPage::applyOfferCriteria);
    connect(importPage_, &import::ImportPage::originChosen, this, &TFprincip::rememberOrigin);
    // The settings page only signals; applySettings here reads it back and hands the values to the
    // other pages.
    connect(settingsPage_, &SettingsPage::applyRequested, this, &TFprincip::applySettings);
    connect(maintenancePage_, &MaintenancePage::offersPurged, this, [this] {
        offersPage_->reloadOfferList(offersPage_->storedCondition());
        purchasesPage_->applyPurchaseCriteria();
    });
    // After a reopen, the offers keep their stored condition; after a wipe, they reload with an
    // empty one.
    connect(maintenancePage_, &MaintenancePage::tablesReopened, this, &TFprincip::fillLists);
    connect(maintenancePage_, &MaintenancePage::dataWiped, this, [this] {
        accountsPage_->fillAccountList();
        offersPage_->reloadOfferList({});
        purchasesPage_->fillPurchaseList();
    });
}

void TFprincip::buildPageControl(QWidget* central, QWidget* settingsPages) {
    pages_ = new QTabWidget(central);
    pages_->setObjectName("PagePrincipal");
    // Seven captions must fit the design width without scroll arrows.
    pages_->setUsesScrollButtons(false);
    // Below the width the seven captions need, the longest give way a little.
    pages_->setElideMode(Qt::ElideRight);
    // Parented to the tab widget because QWidget::setStyle does not take ownership; the style is
    // destroyed with the tabs.
    auto* tabStyle = new CompactTabStyle;
    tabStyle->setParent(pages_);
    pages_->tabBar()->setStyle(tabStyle);
    QFont tabFont = pages_->tabBar()->font();
    // For example, 9 pt becomes 7.74 pt.
    tabFont.setPointSizeF(tabFont.pointSizeF() * 0.86);
    pages_->tabBar()->setFont(tabFont);
    pages_->addTab(accountsPage_, "Gestion des &Comptes");
    pages_->addTab(offersPage_, "Gestions des &Offres");
    pages_->addTab(purchasesPage_, "Gestion des &Achats / Remboursement");
    pages_->addTab(statsPage_, "&Statistiques");
    pages_->addTab(followUpPage_, "Suivi des &remboursements");
    pages_->addTab(settingsPages, QString::fromUtf8("Paramè&tres"));
    pages_->addTab(importPage_, "&Import Quozelt");
    // Index 1 is the offers page, shown first.
    pages_->setCurrentIndex(1);
}

QLayout* TFprincip::buildBottomRow(QWidget* central) {
    auto* bottomRow = new QHBoxLayout;
    auto* forum = ui::button(central, "BForumQuozelt", "Aller sur le forum Quo&zelt");
    auto* partner = ui::button(central, "BPartenaire", "&Bons plans remboursement",
                               "Ouvrir le site partenaire dans le navigateur");
    auto* quit = ui::button(central, "SQuitter", "&Quitter", "Quitter le Logiciel");
    bottomRow->addWidget(forum);
    bottomRow->addWidget(partner);
    bottomRow->addStretch();
    bottomRow->addWidget(quit);
    connect(forum, &QPushButton::clicked, this,
            [this] { services_.desktop.openAddress(ForumAddress); });
    connect(partner, &QPushButton::clicked, this,
            [this] { services_.desktop.openAddress(PartnerAddress); });
    // close goes through closeEvent, which saves the settings and closes the tables.
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
    return bottomRow;
}

void TFprincip::buildStatusBar() {
    auto* status = new QLabel(QString::fromUtf8("Dossier des données : ") +
                              QDir::toNativeSeparators(services_.db.folder()));
    status->setObjectName("labstatut");
    statusBar()->setObjectName("StatusBar1");
    statusBar()->setSizeGripEnabled(false);
    // A long folder gives way to the late refunds rather than widen the window.
    status->setMinimumWidth(1);
    // With an Ignored horizontal policy, the text length does not set the label's width; stretch 1
    // gives it whatever the late-status button leaves.
    status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->addWidget(status, 1);
    lateStatus_ = new QPushButton(this);
    lateStatus_->setObjectName("slateretards");
    lateStatus_->setFlat(true);
    // As tall as the line beside it, so the window keeps its design size.
    lateStatus_->setStyleSheet("QPushButton { border: none; padding: 0px 4px; }");
    lateStatus_->setCursor(Qt::PointingHandCursor);
    lateStatus_->setToolTip(QString::fromUtf8("Voir le suivi des remboursements"));
    lateStatus_->setAccessibleDescription(lateStatus_->toolTip());
    // Stays hidden until showLateStatus has a count to show.
    lateStatus_->hide();
    statusBar()->addPermanentWidget(lateStatus_);
    connect(lateStatus_, &QPushButton::clicked, this,
            [this] { pages_->setCurrentWidget(followUpPage_); });
    // Every change shows in a list (refilled, patched or a row taken away):
    // the late refunds are counted again after it.
    for (store::Query* q : findChildren<store::Query*>()) {
        // Each signal only schedules a count, and scheduleLateStatus folds a burst of them into
        // one.
        connect(q, &store::Query::reset, this, &TFprincip::scheduleLateStatus);
        connect(q, &store::Query::rowChanged, this, &TFprincip::scheduleLateStatus);
        connect(q, &store::Query::rowRemoved, this, &TFprincip::scheduleLateStatus);
    }
}

TFprincip::~TFprincip() = default;

// With an available area of 0,0,1920,1040 and a 1000 by 700 window, the centre (959,519) minus
// (500,350) puts the corner at (459,169).
void TFprincip::centreOnScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void TFprincip::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // On the first showing, whether or not the window manager gives the
    // window the focus; queued so the window is drawn before the tables open.
    if (startUpPending_) QMetaObject::invokeMethod(this, &TFprincip::startUp, Qt::QueuedConnection);
}

void TFprincip::startUp() {
    // startUpPending_ makes the pass run once, even if the window is shown again.
    if (!startUpPending_) return;
    startUpPending_ = false;
    // The settings come first, because they give the pages the stamp price and column widths their
    // lists use.
    readSettings();
    showSettings();
    // Statistics and purchases start limited to the first and last dates of the current year.
    const auto [first, last] = store::currentYearBounds();
    statsPage_->resetCriteria(first, last);
    purchasesPage_->resetCriteria(first, last);
    // The tables open only after the criteria are set; the follow-up file is read next, and the
    // lists fill last.
    reopenTables();
    readFollowUpSettings();
    // The offers page fills its own list as it resets its sort: the list is
    // read once, not twice.
    accountsPage_->fillAccountList();
    offersPage_->startUp();
    purchasesPage_->fillPurchaseList();
    // Shown with the lists, not after the first events.
    showLateStatus();
    // The option is cleared before asking, so the offer is made once.
    if (options_.offerExistingData) {
        options_.offerExistingData = false;
        offerExistingData();
    }
}

void TFprincip::readFollowUpSettings() {
    QString why;
    // followUp_ takes whatever the reader returns, even when why is set; the warning reports the
    // delay it holds.
    followUp_ = followup::readFollowUpSettings(services_.db.folder(), &why);
    if (!why.isEmpty())
        services_.prompts.warning(
            QString::fromUtf8("Suivi des remboursements"),
            QString::fromUtf8("Le fichier %1 n'a pas pu être lu : le délai de %2 semaines et "
                              "le texte de lettre d'origine sont utilisés.\n\n%3")
                .arg(
                    QDir::toNativeSeparators(followup::followUpSettingsPath(services_.db.folder())))
                .arg(followUp_.delayWeeks)
                .arg(why));
    settingsPage_->showFollowUp(followUp_);
    followUpPage_->setSettings(followUp_);
    // The delay may have changed, so the late refunds are counted again.
    scheduleLateStatus();
}

void TFprincip::scheduleLateStatus() {
    // At most one count waits in the queue; requests made while it waits add nothing.
    if (lateStatusPending_) return;
    lateStatusPending_ = true;
    // A count made meanwhile (the end of the start-up pass) leaves nothing to do.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (lateStatusPending_) showLateStatus();
        },
        Qt::QueuedConnection);
}

void TFprincip::showLateStatus() {
    // Clearing the flag first means a count queued earlier finds nothing left to do.
    lateStatusPending_ = false;
    // While closing, or when the tables did not open, there is nothing to count, so the button is
    // hidden.
    if (shutDown_ || !services_.db.tablesOpen()) {
        lateStatus_->hide();
        return;
    }
    try {
        // The period is built from today's date and the delay converted to days.
        const followup::Period period{QDate::currentDate(), followUp_.delayDays()};
        lateStatus_->setText(followup::lateSummary(followup::readTotals(services_.db, period)));
        lateStatus_->show();
    } catch (const std::exception& e) {
        // The page itself says why when it is shown.
        qCWarning(store::lcStore) << "late refunds:" << e.what();
        lateStatus_->hide();
    }
}

// Keeps the offers page's stored condition.
void TFprincip::fillLists() {
    accountsPage_->fillAccountList();
    offersPage_->reloadOfferList(offersPage_->storedCondition());
    purchasesPage_->fillPurchaseList();
}

void TFprincip::reopenTables() {
    // A restore or a bring-in that a crash interrupted is finished, or undone, first.
    recoverBringingIn(services_.db.folder());
    const auto recovery =
        backup::recoverRestore(QDir(services_.db.folder()).absolutePath().toStdString());
    // When recovery fails, the tables are not reopened, and the message names the folder and the
    // reason.
    if (recovery.outcome == backup::Recovery::Failed) {
        services_.prompts.error(
            "Erreur",
            QString::fromUtf8("Une restauration interrompue n'a pu être ni terminée ni annulée "
                              "dans le dossier des données :\n%1\n\n%2\n\nLes tables n'ont "
                              "pas été ouvertes.")
                .arg(QDir::toNativeSeparators(services_.db.folder()),
                     QString::fromStdString(recovery.message)));
        return;
    }
    try {
        services_.db.reopenTables();
        // Reached only when the tables opened.
        reportShortTables();
    } catch (const std::exception& e) {
        // Nothing was written: the files stay as they were for another try.
        services_.prompts.error(
            "Erreur",
            QString::fromUtf8(
                "Les tables du dossier des données n'ont pas pu être ouvertes :\n%1\n\n%2\n\n"
                "Aucune donnée n'a été modifiée. Vérifiez que le dossier est accessible en "
                "écriture et que ses fichiers ne sont pas endommagés, puis relancez le "
                "logiciel.")
                .arg(QDir::toNativeSeparators(services_.db.folder()),
                     QString::fromStdString(e.what())));
    }
}

void TFprincip::reportShortTables() {
    // One warning per table whose file holds fewer records than its header announces.
    for (const auto& t : services_.db.shortTables())
        services_.prompts.warning(
            QString::fromUtf8("Table endommagée"),
            QString::fromUtf8(
                "La table %1 est endommagée : son en-tête annonce %2 fiches, mais le fichier "
                "n'en contient que %3.\n\nLes %3 fiches présentes sont affichées ; rien n'a "
                "été modifié.\n\nPour en savoir plus : la commande « palvoritenda-db check » "
                "sur le dossier des données. « Compression de la base », dans l'onglet "
                "« Opérations Diverses » des paramètres, réécrit la table avec les fiches "
                "présentes.")
                .arg(t.file)
                .arg(t.announced)
                .arg(t.present));
}

void TFprincip::readSettings() {
    // read is false when the file could not be read, and the geometry is used only from a file
    // that was read.
    bool read = readSettingsFile(settingsPath(services_.db.folder()), settings_);
    if (read && settings_.hasGeometry()) restoreGeometryFromSettings();
    // The price is copied out of the record. applySettings changes stampPrice_, and saveSettings
    // copies it back.
    stampPrice_ = settings_.stampPrice;
    purchasesPage_->setStampPrice(stampPrice_);
    offersPage_->setStampPrice(stampPrice_);
    followUpPage_->setStampPrice(stampPrice_);
}

void TFprincip::restoreGeometryFromSettings() {
    QRect frame(settings_.left, settings_.top, settings_.width, settings_.height);
    resize(settings_.width, settings_.height);
    // A position on a screen that is no longer there would leave the window out of reach.
    if (QGuiApplication::screenAt(frame.topLeft() + QPoint(20, 10)))
        move(frame.topLeft());
    else
        centreOnScreen();
    accountsPage_->setColumnWidths(asList(settings_.accountColumns));
    offersPage_->setColumnWidths(asList(settings_.offerColumns));
    purchasesPage_->setColumnWidths(asList(settings_.purchaseColumns));
}

void TFprincip::showSettings() {
    settingsPage_->showSettings(settings_, stampPrice_);
    // The import page gets the stored origin; rememberOrigin records a new choice.
    importPage_->setBelgianOrigin(settings_.isBelgianOrigin());
    offerCommands_->setMailSettings(
        {settings_.smtpServer, settings_.smtpPort, settings_.senderAddress});
    offerCommands_->setEnvelopeSettings(
        {settings_.envelopeX, settings_.envelopeY, settings_.isVertical()});
    followUpPage_->setEnvelopeSettings(
        {settings_.envelopeX, settings_.envelopeY, settings_.isVertical()});
}

void TFprincip::applySettings() {
    // A refused stamp price leaves every setting as it was.
    if (!settingsPage_->applySettings(settings_, stampPrice_)) return;
    followUpPage_->setEnvelopeSettings(
        {settings_.envelopeX, settings_.envelopeY, settings_.isVertical()});
    // The follow-up settings are written only when they differ from those in force.
    if (const auto followUp = settingsPage_->followUp(); !(followUp == followUp_)) {
        // Written at once, so that a backup made now holds them; applied
        // for this run even when the file refuses them.
        followUp_ = followUp;
        QString why;
        if (!followup::writeFollowUpSettings(services_.db.folder(), followUp_, &why))
            services_.prompts.error(
                QString::fromUtf8("Suivi des remboursements"),
                QString::fromUtf8("Le délai et le texte de la lettre n'ont pas pu être "
                                  "enregistrés dans %1 : ils valent pour cette séance "
                                  "seulement.\n\n%2")
                    .arg(QDir::toNativeSeparators(
                        followup::followUpSettingsPath(services_.db.folder())))
                    .arg(why));
        followUpPage_->setSettings(followUp_);
        scheduleLateStatus();
    }
    // Pages and commands get the current values on every apply, changed or not.
    purchasesPage_->setStampPrice(stampPrice_);
    offersPage_->setStampPrice(stampPrice_);
    followUpPage_->setStampPrice(stampPrice_);
    offerCommands_->setMailSettings(
        {settings_.smtpServer, settings_.smtpPort, settings_.senderAddress});
    offerCommands_->setEnvelopeSettings(
        {settings_.envelopeX, settings_.envelopeY, settings_.isVertical()});
}

bool TFprincip::saveSettings() {
    settings_.stampPrice = stampPrice_;
    // A minimised, maximised or full-screen window saves its normal geometry, so the next start
    // opens at the size it would return to.
    const bool special =
        windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    QRect client = special ? normalGeometry() : geometry();
    // frameOffset is the frame's border. With the frame at (100,100) and the client at (108,131),
    // it is (8,31), and left and top become 100 and 100, the frame corner that move expects when
    // the geometry is restored.
    QPoint frameOffset = geometry().topLeft() - pos();
    settings_.left = client.x() - frameOffset.x();
    settings_.top = client.y() - frameOffset.y();
    settings_.width = client.width();
    settings_.height = client.height();
    // The widths go into the record's fixed slots, so extra columns are not saved.
    storeWidths(settings_.accountColumns, accountsPage_->columnWidths());
    storeWidths(settings_.offerColumns, offersPage_->columnWidths());
    storeWidths(settings_.purchaseColumns, purchasesPage_->columnWidths());

    // The window still closes after a failed write; only the beep and message report it.
    if (writeSettingsFile(settingsPath(services_.db.folder()), settings_)) return true;
    QApplication::beep();
    services_.prompts.error(QString::fromUtf8("Fichier non sauvegardé !!"),
                            QString::fromUtf8("Il y a eu un problème"));
    return false;
}

void TFprincip::closeEvent(QCloseEvent* event) {
    // shutDown_ makes a second close do nothing more, and it makes showLateStatus hide its count.
    if (!shutDown_) {
        shutDown_ = true;
        // Before the start-up pass the record holds nothing read: writing it
        // would replace the user's settings with zeros.
        if (!startUpPending_) saveSettings();
        // Queries are closed before the tables they read.
        for (store::Query* q : findChildren<store::Query*>())
            q->close();
        services_.db.closeTables();
        // The exit backup comes after the tables are closed. It is not offered before the start-up
        // pass, when the flag was never read.
        if (settings_.askBackupOnExit && !startUpPending_) backups_->shutdownBackup();
    }
    // The close is always accepted; nothing here can cancel it.
    event->accept();
}

void TFprincip::rememberOrigin(bool belgian) {
    // Kept in memory only; saveSettings writes it at close.
    settings_.origin = belgian ? Settings::BelgianSite : Settings::FrenchSite;
}

void TFprincip::openHelp() {
    // A user's own help file comes first; our guide otherwise. A file that is
    // there but will not open is the desktop's business, as for documents.
    const QString guide =
        options_.guideFile.isEmpty() ? services_.db.folder() + GuideFileName : options_.guideFile;
    // The data folder's help file comes before the guide, and the first file found is opened.
    for (const QString& path : {services_.db.folder() + HelpFileName, guide}) {
        if (QFileInfo::exists(path)) {
            services_.desktop.openFile(path);
            return;
        }
    }
    services_.prompts.warning(
        "Aide", QString::fromUtf8("Le guide d'utilisation est introuvable : il devrait être "
                                  "ici :\n%1")
                    .arg(QDir::toNativeSeparators(guide)));
}

namespace {

// The plural is used only above 1: 0 and 1 both take the singular, giving "0 compte".
QString counted(qint64 n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromUtf8(n > 1 ? many : one));
}

} // namespace

void TFprincip::offerExistingData() {
    const QString caption = QString::fromUtf8("Premier démarrage");
    const QString text =
        QString::fromUtf8("Le dossier des données ne contient encore aucune table :\n%1\n\n"
                          "Vous pouvez commencer sans données, ou reprendre celles d'une autre "
                          "installation : un dossier qui contient les tables (compte.dbf, "
                          "offre.dbf...) ou une sauvegarde (.pvd). Elles sont copiées ; le "
                          "dossier ou la sauvegarde choisis ne sont pas modifiés.")
            .arg(QDir::toNativeSeparators(services_.db.folder()));
    const QStringList choices = {QString::fromUtf8("Commencer sans données"),
                                 QString::fromUtf8("Reprendre un dossier de tables"),
                                 QString::fromUtf8("Reprendre une sauvegarde")};
    for (;;) {
        const int choice = services_.prompts.askChoice(caption, text, choices);
        // 0 means starting without data; any result below 0 also ends the offer without bringing
        // anything in.
        if (choice <= 0) return;
        ui::FileDialogRequest request;
        request.folder = QDir::homePath();
        QString source;
        if (choice == 1) {
            request.title = QString::fromUtf8("Dossier des tables à reprendre");
            source = services_.prompts.openFolder(request);
        } else {
            request.title = QString::fromUtf8("Sauvegarde à reprendre");
            request.filter = QString::fromUtf8("Sauvegardes (*.pvd);;Tous les fichiers (*)");
            source = services_.prompts.openFile(request);
        }
        // A cancelled folder or file choice shows the three choices again.
        if (source.isEmpty()) continue;

        // Queries and tables are closed before any file in the data folder is replaced.
        for (store::Query* q : findChildren<store::Query*>())
            q->close();
        services_.db.closeTables();
        BroughtIn counts;
        QString why;
        BringInResult result;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (choice == 1) {
            result = bringInTables(source, services_.db.folder(), counts, &why);
        } else {
            backup::BackupFile reader;
            // When the reader needs another disk, the user's OK or Cancel answers it.
            reader.events.needDisk = [this](const backup::DiskRequest& disk) {
                return services_.prompts.askOkCancel("Sauvegarde",
                                                     QString::fromStdString(disk.question))
                           ? backup::Answer::Ok
                           : backup::Answer::Cancel;
            };
            result = bringInBackup(source, services_.db.folder(), reader, counts, &why);
        }
        // The cursor is restored before any message, and the tables reopen whatever the result.
        QApplication::restoreOverrideCursor();
        reopenTables();
        readFollowUpSettings();
        accountsPage_->fillAccountList();
        offersPage_->reloadOfferList({});
        purchasesPage_->fillPurchaseList();
        // Done reports the counts and ends. Failed shows why and asks again. Any other result asks
        // again without a message.
        if (result == BringInResult::Done) {
            services_.prompts.information(
                QString::fromUtf8("Reprise des données"),
                QString::fromUtf8("Les données ont été reprises : %1, %2, %3.")
                    .arg(counted(counts.accounts, "compte", "comptes"),
                         counted(counts.offers, "offre", "offres"),
                         counted(counts.purchases, "achat", "achats")));
            return;
        }
        if (result == BringInResult::Failed)
            services_.prompts.error(QString::fromUtf8("Reprise des données"),
                                    why + QString::fromUtf8("\n\nLe dossier des données n'a pas "
                                                            "été modifié."));
    }
}

} // namespace app
