/*
 * The window that creates or changes one offer. Each opening that is not spontaneous goes through
 * prepareOpening: in Change mode it fills the fields from the current row of listQuery_, otherwise
 * it reserves the next offer key, clears the fields and switches to Create. Every edit of a field
 * sets changed_ through markChanged. The purchases page records purchases under the reserved
 * number while the offer is created. OK validates the fields and runs the INSERT or UPDATE
 * statements from the statements functions; Retour asks for confirmation and, in Create mode,
 * deletes the purchases recorded under the reserved number.
 */
#include "offers/tfoffre.h"

#include "import/sitelinks.h"
#include "offers/offerpurchases.h"
#include "offers/tfchquozelt.h"
#include "store/database.h"
#include "store/dates.h"
#include "store/money.h"
#include "ui/builders.h"
#include "ui/datebox.h"
#include "ui/entryedits.h"
#include "ui/prompts.h"
#include "ui/spoken.h"
#include "ui/valuelists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace offers {

namespace {

// An editable combo whose typed text is never added to its own list (NoInsert) and is capped at
// maxLength characters; capitals sends its line edit through ui::typeInCapitals. The list itself
// is filled at each opening by ui::loadValueList.
QComboBox* valueBox(QWidget* parent, const char* name, int maxLength, bool capitals) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->lineEdit()->setMaxLength(maxLength);
    if (capitals) ui::typeInCapitals(box->lineEdit());
    return box;
}

// The ui::DateBox is handed back as a plain QDateEdit, so callers use only the standard date
// interface.
QDateEdit* datePicker(QWidget* parent, const char* name) {
    auto* picker = new ui::DateBox(parent);
    picker->setObjectName(name);
    return picker;
}

// The hint becomes the tool tip only when it is not empty; the barcode details box is built
// without one.
QPlainTextEdit* memoBox(QWidget* parent, const char* name, const QString& hint = {}) {
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(name);
    if (!hint.isEmpty()) box->setToolTip(hint);
    return box;
}

// A date picker with its "no date" box above it; the picker hides while the box is ticked.
QGroupBox* dateGroup(QWidget* parent, const QString& title, QCheckBox* box, QDateEdit* picker) {
    // The check box and picker are reparented into the group, because the no-date boxes are built
    // without a parent. toggled only fires on a real change of state, which is why showDate also
    // sets the picker's visibility itself.
    auto* group = new QGroupBox(title, parent);
    box->setParent(group);
    picker->setParent(group);
    auto* rows = new QVBoxLayout(group);
    rows->addWidget(box);
    rows->addWidget(picker);
    QObject::connect(box, &QCheckBox::toggled, picker, &QWidget::setHidden);
    return group;
}

// The stored date shown: ticked box and today's date (hidden) for the no-date value.
void showDate(QCheckBox* box, QDateEdit* picker, const QDate& date) {
    // An invalid date (clearFields passes an empty QDate) and store::noDate() both count as no
    // date. The hidden picker then holds today, so unticking the box shows today's date rather
    // than the no-date value.
    const bool none = !date.isValid() || date == store::noDate();
    box->setChecked(none);
    picker->setDate(none ? QDate::currentDate() : date);
    picker->setHidden(none);
}

} // namespace

namespace {

// What a screen reader says for the controls of the window.
const ui::Spoken spokenNames[] = {
    {"emarque", "Marque"},
    {"eproduit", "Produit"},
    {"etype", "Type"},
    {"ecb", "Code Barre"},
    {"erayon", "Rayon"},
    {"egestionnaire", "Gestionnaire"},
    {"bChangeQuozelt", QString::fromUtf8("Changer le numéro de fiche Quozelt")},
    {"econditi", QString::fromUtf8("Conditions de l'offre")},
    {"eadresse", "Adresse de la demande de remboursement"},
    {"ecbcomp", QString::fromUtf8("Codes barres détaillés")},
};

} // namespace

Tfoffre::Tfoffre(const ui::Services& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    ui::modalWindow(this, "Tfoffre", "Creation/Modification");
    siteNumberDialog_ = new TfChQuozelt(this);
    // The name row is built first: connectChangeMarks and the purchases callback both use brand_
    // and product_.
    QWidget* nameRow = buildNameRow();
    pages_ = new QTabWidget(this);
    pages_->setObjectName("PageControl1");
    pages_->addTab(buildGeneralPage(), "&Informations Generales");
    buildTextPages();
    pages_->addTab(buildPurchasesPage(), QString::fromUtf8("Ac&hats effectués"));
    // Runs only after every page is built, since it connects to each field pointer set by the
    // builders above.
    connectChangeMarks();
    const QList<QPushButton*> commands = buildCommands();

    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(nameRow);
    column->addWidget(pages_, 1);
    ui::panelAboveButtons(this, body, commands);
    ui::reportRefusedDates(this, services_.prompts);
    resize(640, 520);
    ui::nameControls(this, spokenNames);
}

QWidget* Tfoffre::buildNameRow() {
    auto* top = new QFrame(this);
    brand_ = valueBox(top, "emarque", 20, true);
    brand_->setToolTip("Entrez ici la marque du produit");
    product_ = new ui::UpperCaseEdit(top, 50);
    product_->setObjectName("eproduit");
    product_->setToolTip("Entrez ici le nom du produit");
    auto* topRow = new QGridLayout(top);
    topRow->addWidget(new QLabel("Marque", top), 0, 0);
    topRow->addWidget(brand_, 0, 1);
    topRow->addWidget(new QLabel("Produit", top), 1, 0);
    topRow->addWidget(product_, 1, 1);
    topRow->setColumnStretch(1, 1);
    return top;
}

QWidget* Tfoffre::buildGeneralPage() {
    auto* general = new QWidget;
    ui::mainPage(general, "tabinfosgenerales");
    // The type is the one combo not typed in capitals, capped at three characters, and its list is
    // the four fixed codes added here, not a stored value list.
    type_ = valueBox(general, "etype", 3, false);
    type_->addItems({"ODR", "SOR", "PR", "AU"});
    type_->setToolTip("Entrez ici le type d'offre");
    barcode_ = ui::lineEdit(general, "ecb", 15);
    barcode_->setToolTip("Entrez ici le code barre du produit");
    shelf_ = ui::lineEdit(general, "erayon", 30);
    shelf_->setToolTip("Entrez ici le code barre du produit");
    // Made without a parent; dateGroup gives it one.
    noStartDate_ = new QCheckBox(QString::fromUtf8("Pas de date de début"));
    noStartDate_->setObjectName("Chdatedeb");
    noStartDate_->setToolTip(
        QString::fromUtf8("Cochez cette case si la date de début de l'offre n'est pas connue"));
    startDate_ = datePicker(general, "edatedeb");
    startDate_->setToolTip(QString::fromUtf8("Entrez la date de début de l'ofrre"));
    noEndDate_ = new QCheckBox("Pas de date de fin");
    noEndDate_->setObjectName("Chdatefin");
    noEndDate_->setToolTip("Cochez cette case si la date de fin de l'offre n'est pas connue");
    endDate_ = datePicker(general, "edatefin");
    endDate_->setToolTip("Entrez la date de fin de l'offre");
    proof_ = new QCheckBox("Preuve d'achat obligatoire", general);
    proof_->setObjectName("epreuve");
    proof_->setToolTip(QString::fromUtf8("Cochez cette case si une preuve d'achat est "
                                         "obligatoire pour pouvoir bénéficier de l'offre"));
    postage_ = new QCheckBox("Remboursement frais de port", general);
    postage_->setObjectName("efraisdeport");
    postage_->setToolTip("Cochez cette case si les frais de port sont remboursés en plus du prix "
                         "du produit");
    handler_ = valueBox(general, "egestionnaire", 30, true);
    handler_->setToolTip(QString::fromUtf8("Entrez ici le nom du gestionnaire (la société "
                                           "s'occupant de gérer le remboursement)"));
    QGroupBox* site = buildSiteGroup(general);

    auto* g = new QGridLayout(general);
    int row = 0;
    g->addWidget(new QLabel("Type", general), row, 0);
    g->addWidget(type_, row++, 1);
    g->addWidget(new QLabel("Code Barre", general), row, 0);
    g->addWidget(barcode_, row++, 1);
    g->addWidget(new QLabel("Rayon", general), row, 0);
    g->addWidget(shelf_, row++, 1);
    g->addWidget(new QLabel("Gestionnaire", general), row, 0);
    g->addWidget(handler_, row++, 1);
    g->addWidget(proof_, row++, 0, 1, 2);
    g->addWidget(postage_, row++, 0, 1, 2);
    // The six rows of columns 0 and 1 end at row 5; the start group spans rows 0 to 2 and the end
    // group rows 3 to 5 in column 2. The site group then takes row 6 across all three columns and
    // row 7 takes the stretch.
    g->addWidget(
        dateGroup(general, QString::fromUtf8("Date de Début de l'offre"), noStartDate_, startDate_),
        0, 2, 3, 1);
    g->addWidget(dateGroup(general, "Date de fin de l'offre", noEndDate_, endDate_), 3, 2, 3, 1);
    g->addWidget(site, row++, 0, 1, 3);
    g->setRowStretch(row, 1);
    g->setColumnStretch(1, 1);
    return general;
}

QGroupBox* Tfoffre::buildSiteGroup(QWidget* general) {
    auto* site = new QGroupBox("Quozelt", general);
    site->setObjectName("gQuozelt");
    siteNumber_ = new QLabel("0", site);
    siteNumber_->setObjectName("labnuquozelt");
    auto* change = ui::button(site, "bChangeQuozelt", "C", "Changer le numero d'offre");
    change->setAutoDefault(false);
    connect(change, &QPushButton::clicked, this, &Tfoffre::changeSiteNumber);
    // links and linkHints are parallel: the loop's counter i indexes both, so an entry added to
    // one needs its twin in the other.
    const std::pair<const char*, const char*> links[] = {
        {"BvoirficheQuozelt", "Voir la fiche sur le site Quozelt"},
        {"bvoirproduit", "Voir Produit"},
        {"bvoirmodalite", "Voir Modalités"},
        {"benvoiemail", "Envoi Email"}};
    const char* linkHints[] = {
        "Cliquez ici pour visualiser la fiche de l'offre sur le site quozelt",
        "Cliquez ici pour visualiser la photo du produit",
        "Cliquez ici pour visualiser l'image des modalités de l'offre",
        "Cliquez ici pour transmettre l'offre par email"};
    auto* siteGrid = new QGridLayout(site);
    siteGrid->addWidget(new QLabel("Numero Fiche : ", site), 0, 0);
    siteGrid->addWidget(siteNumber_, 0, 1);
    siteGrid->addWidget(change, 0, 2);
    int i = 0;
    for (auto [name, caption] : links) {
        auto* b =
            ui::button(site, name, QString::fromUtf8(caption), QString::fromUtf8(linkHints[i]));
        b->setAutoDefault(false);
        siteButtons_ << b;
        // Two buttons per row, each two columns wide: i = 0 and 1 go to row 1 at columns 0 and 2,
        // i = 2 and 3 to row 2 at columns 0 and 2.
        siteGrid->addWidget(b, 1 + i / 2, i % 2 * 2, 1, 2);
        ++i;
    }
    // The site's pages of the stored offer; the e-mail comes with its own command.
    connect(siteButtons_[0], &QPushButton::clicked, this,
            [this] { import::openOfferPage(services_, offerNumber_); });
    connect(siteButtons_[1], &QPushButton::clicked, this, [this] {
        import::openOfferPicture(services_, offerNumber_, import::Picture::Product);
    });
    connect(siteButtons_[2], &QPushButton::clicked, this,
            [this] { import::openOfferPicture(services_, offerNumber_, import::Picture::Terms); });
    connect(siteButtons_[3], &QPushButton::clicked, this, &Tfoffre::mailOffer);
    return site;
}

void Tfoffre::buildTextPages() {
    conditions_ = memoBox(this, "econditi",
                          QString::fromUtf8("Entrez ici les conditions necessaires pour bénéficier "
                                            "de l'offre"));
    pages_->addTab(conditions_, "&Conditions");
    address_ = memoBox(this, "eadresse",
                       QString::fromUtf8("Saisir ici l'adresse à laquelle il faut envoyer la "
                                         "demande de remboursement"));
    pages_->addTab(address_, "A&dresse ");
    barcodeDetails_ = memoBox(this, "ecbcomp");
    pages_->addTab(barcodeDetails_, "Detail code &barre");
}

QWidget* Tfoffre::buildPurchasesPage() {
    // The purchases are recorded under the reserved number until the offer is stored.
    purchases_ = new OfferPurchases(services_, [this] {
        OfferShown shown;
        shown.stored = mode_ == ui::Mode::Change;
        shown.number = shown.stored ? offerNumber_ : reservedNumber_;
        if (!shown.stored)
            shown.labelPreset = brand_->currentText().trimmed() + '/' + product_->text().trimmed();
        shown.postage = postage_->isChecked();
        return shown;
    });
    connect(purchases_, &OfferPurchases::purchasesChanged, this,
            [this] { purchasesChanged_ = true; });
    connect(purchases_, &OfferPurchases::purchaseMoved, this, [this] { purchaseMoved_ = true; });
    return purchases_;
}

// Filling the fields in loadOffer or clearFields also fires these signals, which is why
// prepareOpening clears changed_ only after filling them.
void Tfoffre::connectChangeMarks() {
    // Any edit of an offer field marks the offer changed.
    for (QComboBox* box : {brand_, type_, handler_})
        connect(box, &QComboBox::editTextChanged, this, &Tfoffre::markChanged);
    for (QLineEdit* box : {product_, barcode_, shelf_})
        connect(box, &QLineEdit::textChanged, this, &Tfoffre::markChanged);
    for (QPlainTextEdit* box : {conditions_, address_, barcodeDetails_})
        connect(box, &QPlainTextEdit::textChanged, this, &Tfoffre::markChanged);
    for (QDateEdit* picker : {startDate_, endDate_})
        connect(picker, &QDateEdit::dateChanged, this, &Tfoffre::markChanged);
    for (QCheckBox* box : {proof_, postage_, noStartDate_, noEndDate_})
        connect(box, &QCheckBox::toggled, this, &Tfoffre::markChanged);
}

QList<QPushButton*> Tfoffre::buildCommands() {
    auto* ok =
        ui::button(this, "SOK", "OK", QString::fromUtf8("Valider la création ou la modification"));
    ok->setDefault(true);
    auto* back = ui::button(this, "sretour", "Retour", "Annuler la saisie ou la modification");
    back->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &Tfoffre::confirm);
    connect(back, &QPushButton::clicked, this, &Tfoffre::reject);
    return {ok, back};
}

void Tfoffre::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window coming back from the task bar keeps what was typed.
    if (!event->spontaneous()) prepareOpening();
}

void Tfoffre::prepareOpening() {
    // Reloaded at each opening, so the brands and handlers remembered by the last save appear in
    // the lists.
    ui::loadValueList(services_.db, handler_, store::ValueList::Handlers);
    ui::loadValueList(services_.db, brand_, store::ValueList::Brands);
    saved_ = false;
    pages_->setCurrentIndex(0);
    purchases_->resetSort();
    // Change mode needs a list query standing on a row; with no query, or a query at its end, the
    // window falls back to creating a new offer.
    if (mode_ == ui::Mode::Change && listQuery_ && !listQuery_->rows().eof()) {
        reservedNumber_ = 0;
        loadOffer();
    } else {
        mode_ = ui::Mode::Create;
        // When no key can be had, reservedNumber_ is 0, and reject then deletes no purchases.
        const auto next = services_.db.nextKey("o_nuoffre", "offre");
        reservedNumber_ = next.valueOr(0);
        offerNumber_ = 0;
        clearFields();
    }
    purchases_->loadPurchases();
    // Cleared after the loading, which itself fired the change signals; the purchase flags start
    // clean for the same opening.
    changed_ = false;
    purchasesChanged_ = false;
    purchaseMoved_ = false;
    brand_->setFocus();
}

// The empty QDate shows both dates as unknown, and site number 0 hides the site buttons.
void Tfoffre::clearFields() {
    type_->setEditText({});
    brand_->setEditText({});
    product_->clear();
    barcode_->clear();
    showDate(noStartDate_, startDate_, {});
    showDate(noEndDate_, endDate_, {});
    conditions_->clear();
    address_->clear();
    proof_->setChecked(false);
    handler_->setEditText({});
    barcodeDetails_->clear();
    shelf_->clear();
    showSiteNumber(0);
}

void Tfoffre::loadOffer() {
    const store::Rows& row = listQuery_->rows();
    offerNumber_ = store::fieldInt(row, "o_nuoffre");
    type_->setEditText(store::fieldText(row, "o_type"));
    brand_->setEditText(store::fieldText(row, "o_marque"));
    product_->setText(store::fieldText(row, "o_produit"));
    barcode_->setText(store::fieldText(row, "o_cb"));
    showDate(noStartDate_, startDate_, store::fieldDate(row, "o_datedeb"));
    showDate(noEndDate_, endDate_, store::fieldDate(row, "o_datefin"));
    conditions_->setPlainText(boxTextOf(store::fieldText(row, "o_conditi")));
    address_->setPlainText(boxTextOf(store::fieldText(row, "o_adresse")));
    // The flags are stored as "O"; any other value, an empty one included, leaves the box
    // unticked.
    proof_->setChecked(store::fieldText(row, "o_preuve") == "O");
    handler_->setEditText(store::fieldText(row, "o_gestion"));
    postage_->setChecked(store::fieldText(row, "o_fraisp") == "O");
    showSiteNumber(store::fieldInt(row, "o_numzelt"));
    barcodeDetails_->setPlainText(boxTextOf(store::fieldText(row, "o_cbcomp")));
    shelf_->setText(store::fieldText(row, "o_rayon"));
}

// The label is also where fields() and changeSiteNumber read the number back. 0 means no site
// page, so the buttons that open it are hidden.
void Tfoffre::showSiteNumber(qint64 number) {
    siteNumber_->setText(QString::number(number));
    for (QPushButton* b : siteButtons_)
        b->setVisible(number != 0);
}

void Tfoffre::setStampPrice(double euros) {
    purchases_->setStampPrice(euros);
}

void Tfoffre::confirm() {
    // Purchases recorded for an offer being created need the offer stored:
    // without it they would stay under a number no offer holds.
    const bool purchasesWaiting = mode_ == ui::Mode::Create && !purchases_->list().rows().isEmpty();
    // Nothing to write: the window closes and saved_ stays false.
    if (!changed_ && !purchasesWaiting) {
        accept();
        return;
    }
    if (!validate()) return;
    // A save the engine refused keeps the window open with what was typed.
    if (!save()) return;
    saved_ = true;
    accept();
}

// Both checks run; when brand and product are both blank, the product message replaces the brand
// one, so only it is shown. Text of spaces only counts as blank.
bool Tfoffre::validate() {
    QString message;
    if (brand_->currentText().trimmed().isEmpty())
        message = "Il faut saisir le libelle de la marque";
    if (product_->text().trimmed().isEmpty()) message = "Il faut saisir le libelle du produit";
    if (message.isEmpty()) return true;
    services_.prompts.warning(QString::fromUtf8("Opération Impossible"), message);
    return false;
}

// Only the barcode is trimmed; the other texts go as typed. A ticked no-date box gives
// store::noDate(), and a site label that is not an integer gives 0.
OfferFields Tfoffre::fields() const {
    OfferFields f;
    f.type = type_->currentText();
    f.brand = brand_->currentText();
    f.product = product_->text();
    f.barcode = barcode_->text().trimmed();
    f.handler = handler_->currentText();
    f.shelf = shelf_->text();
    f.start = noStartDate_->isChecked() ? store::noDate() : startDate_->date();
    f.end = noEndDate_->isChecked() ? store::noDate() : endDate_->date();
    f.proof = proof_->isChecked();
    f.postage = postage_->isChecked();
    f.conditions = storedTextOf(conditions_->toPlainText());
    f.address = storedTextOf(address_->toPlainText());
    f.barcodeDetails = storedTextOf(barcodeDetails_->toPlainText());
    f.siteNumber = store::isInteger(siteNumber_->text()) ? siteNumber_->text().toLongLong() : 0;
    return f;
}

bool Tfoffre::save() {
    store::Database& db = services_.db;
    const OfferFields f = fields();
    // A value not remembered is only missing from the list next time.
    if (!f.brand.isEmpty()) (void)store::rememberValue(db, store::ValueList::Brands, f.brand);
    if (!f.handler.isEmpty()) (void)store::rememberValue(db, store::ValueList::Handlers, f.handler);

    QStringList statements;
    // In Create mode the key is taken now; when that fails nothing has been written and the window
    // stays in Create mode.
    if (mode_ == ui::Mode::Change) {
        statements = updateOfferStatements(offerNumber_, f);
    } else {
        const auto number = db.nextKey("o_nuoffre", "offre");
        if (!number) {
            ui::refusedChange(services_.prompts,
                              QString::fromUtf8("L'offre n'a pas pu être créée."), number.error());
            return false;
        }
        offerNumber_ = *number;
        statements = insertOfferStatements(offerNumber_, f);
    }
    for (int i = 0; i < statements.size(); ++i) {
        const auto written = db.runStatement(statements[i]);
        if (written) continue;
        // In Create mode statement 0 is the INSERT, so a failure at i > 0 means the offer row
        // exists. For example, with three statements and the second refused, created is true and
        // offerNumber_ keeps the new number.
        const bool created = mode_ != ui::Mode::Change && i > 0;
        ui::refusedChange(services_.prompts,
                          created ? QString::fromUtf8("L'offre a été créée, mais pas entièrement "
                                                      "enregistrée.")
                                  : QString::fromUtf8("L'offre n'a pas pu être enregistrée."),
                          written.error());
        // Once stored, the next OK changes the offer instead of adding another.
        if (created) mode_ = ui::Mode::Change;
        return false;
    }
    // Reached only when every statement ran, so the count is refreshed for an offer that is surely
    // stored.
    if (mode_ != ui::Mode::Change) {
        // The purchases recorded while the offer was typed (a count not
        // refreshed is logged).
        (void)db.refreshPurchaseCount(offerNumber_);
    }
    return true;
}

void Tfoffre::reject() {
    if (!services_.prompts.askYesNo("Demande de confirmation",
                                    "Abandon de la saisie ou de la modification"))
        return;
    // Change mode sets reservedNumber_ to 0, and so does a failed reservation, so only a real
    // reserved number leads to a delete. A refused delete is reported but the window still closes.
    if (mode_ == ui::Mode::Create && reservedNumber_ != 0) {
        // The purchases added while the offer was being created go with it.
        if (const auto deleted =
                services_.db.runStatement(deleteOfferPurchasesStatement(reservedNumber_));
            !deleted)
            ui::refusedChange(services_.prompts,
                              QString::fromUtf8("Les achats de l'offre abandonnée n'ont pas pu "
                                                "être supprimés."),
                              deleted.error());
    }
    // A declined prompt has already returned above, leaving the window open with what was typed.
    changed_ = false;
    saved_ = false;
    QDialog::reject();
}

void Tfoffre::mailOffer() {
    // The stored offer is sent: a new one has no number until it is saved.
    if (offerNumber_ >= 1) emit mailRequested(offerNumber_);
}

void Tfoffre::changeSiteNumber() {
    const QString shown = siteNumber_->text();
    // The label holds the number shown; a label that is not an integer opens the dialog on 0.
    siteNumberDialog_->setNumber(store::isInteger(shown) ? shown.toLongLong() : 0);
    siteNumberDialog_->exec();
    if (!siteNumberDialog_->accepted()) return;
    // A new number is a change of the offer, saved by OK like any other.
    if (QString::number(siteNumberDialog_->number()) != shown) changed_ = true;
    showSiteNumber(siteNumberDialog_->number());
}

} // namespace offers
