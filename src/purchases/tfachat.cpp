/*
 * Runs the purchase window, a modal dialog that creates or changes one offcpt row: offer and
 * account come from a shared picker, along with the purchase date, the amounts and an optional
 * refund group. setMode clears the presets an opener gives (purchase, offer, label, postage flag,
 * list), so those presets come after it. Each non-spontaneous show then resets the controls and,
 * in Change mode, loads the purchase. Leaving the amount paid recomputes the expected refund.
 * confirm checks and validates before it calls save. save writes the row, then the general comment
 * by a statement of its own, refreshes the offer purchase counts and patches the opener's current
 * list row.
 */
#include "purchases/tfachat.h"

#include "accounts/accounts.h"
#include "accounts/tfliste.h"
#include "purchases/purchases.h"
#include "purchases/statements.h"
#include "store/database.h"
#include "store/dates.h"
#include "store/money.h"
#include "ui/builders.h"
#include "ui/checkeddateedit.h"
#include "ui/datebox.h"
#include "ui/entryedits.h"
#include "ui/prompts.h"
#include "ui/spoken.h"

#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>

namespace purchases {

namespace {

// The "..." buttons are not auto-default, so Enter still reaches Valider. The hint is also the
// accessible name, since the caption alone says nothing.
QPushButton* pickButton(QWidget* parent, const char* name, const QString& hint) {
    auto* b = ui::button(parent, name, "...", hint);
    b->setAccessibleName(hint);
    b->setAutoDefault(false);
    b->setFixedWidth(32);
    return b;
}

// The object name given here is also the key spokenNames matches against.
ui::AmountEdit* amountEdit(QWidget* parent, const char* name, int maxLength, const QString& hint) {
    auto* e = new ui::AmountEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(maxLength);
    e->setToolTip(hint);
    return e;
}

// A number in the general format, with the locale's separator and no
// grouping: 10.45 gives "10,45" in French.
QString generalNumber(double value) {
    // Trailing zeros are dropped by the 'g' format, so 12.50 gives "12,5".
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15);
}

} // namespace

namespace {

// What a screen reader says for the controls of the window.
const ui::Spoken spokenNames[] = {
    {"eoffre", "Offre"},
    {"ecompte", "Compte"},
    {"edateachat", "Date d'achat"},
    {"emtpaye", QString::fromUtf8("Montant payé")},
    {"erembprevu", QString::fromUtf8("Montant de remboursement prévu")},
    {"ecomgene", "Commentaire"},
    {"edateremb", "Date de remboursement"},
    {"erembreel", QString::fromUtf8("Montant de remboursement réel")},
    {"ecommentaire", "Commentaire du remboursement"},
};

} // namespace

// The picker is built once and reused by both pick buttons, with its kind set before each exec.
// buildCommands must run before panelAboveButtons, which takes ok_ and back_. nameControls runs
// last, once every named control exists.
TFachat::TFachat(const ui::Services& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    ui::modalWindow(this, "TFachat", "Gestion des Achats/Remboursements");
    picker_ = new accounts::TFliste(services, this);
    QWidget* panel = buildPanel();
    buildCommands();
    ui::panelAboveButtons(this, panel, {ok_, back_});
    ui::reportRefusedDates(this, services_.prompts);

    resize(DesignWidth, DesignHeight);
    ui::nameControls(this, spokenNames);
}

QWidget* TFachat::buildPanel() {
    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameShape(QFrame::StyledPanel);

    offerBox_ = ui::lineEdit(panel, "eoffre", 50);
    offerBox_->setReadOnly(true);
    pickOffer_ = pickButton(panel, "spchercheoffre", QString::fromUtf8("Sélectionner l'offre"));
    accountBox_ = ui::lineEdit(panel, "ecompte", 50);
    accountBox_->setReadOnly(true);
    pickAccount_ =
        pickButton(panel, "spcherchecompte", QString::fromUtf8("Sélectionner le compte"));
    connect(pickOffer_, &QPushButton::clicked, this, &TFachat::chooseOffer);
    connect(pickAccount_, &QPushButton::clicked, this, &TFachat::chooseAccount);

    boughtOn_ = new ui::CheckedDateEdit(panel);
    boughtOn_->setObjectName("edateachat");
    paid_ = amountEdit(panel, "emtpaye", 32767,
                       QString::fromUtf8("Saisir ici le montant qui a été payé pour l'achat du "
                                         "produit"));
    // Only the amount paid is watched: eventFilter turns its focus-out into paidLeft.
    paid_->installEventFilter(this);
    expected_ =
        amountEdit(panel, "erembprevu", 50,
                   QString::fromUtf8("Saisir ici le montant de remboursement attendu  (incluant "
                                     "le prix du timbre par exemple)"));

    refunded_ = new QCheckBox(QString::fromUtf8("Remboursement effectué"), panel);
    refunded_->setObjectName("Chdateremb");
    refunded_->setToolTip(
        QString::fromUtf8("Cocher cette case si le remboursement a été effectué"));
    // Ticked by the mouse, Space or a screen reader's action alike; the
    // window's own loading sets it with signals blocked.
    connect(refunded_, &QCheckBox::toggled, this, &TFachat::refundTicked);
    refundedMark_ = new QLabel("REMBOURSEMENT EFFECTUE", panel);
    refundedMark_->setObjectName("labtopremb");
    refundedMark_->setStyleSheet("color: #FF0000; font-weight: bold;");
    buildRefundGroup(panel);

    comment_ = ui::lineEdit(panel, "ecomgene", 100);

    // received_ already exists here because buildRefundGroup ran above. The three amount boxes get
    // the width of twelve digits plus 16 pixels.
    const int digit = fontMetrics().horizontalAdvance('0');
    for (QLineEdit* e : {static_cast<QLineEdit*>(paid_), static_cast<QLineEdit*>(expected_),
                         static_cast<QLineEdit*>(received_)})
        e->setFixedWidth(12 * digit + 16);

    // Five columns: labels in 0, boxes spanning 1 to 3, and the pick buttons in 4. Column 3 and
    // the row below the last control take the spare space.
    auto* g = new QGridLayout(panel);
    g->setVerticalSpacing(10);
    auto label = [&](const QString& text) { return new QLabel(text, panel); };
    int row = 0;
    g->addWidget(label("Offre"), row, 0);
    g->addWidget(offerBox_, row, 1, 1, 3);
    g->addWidget(pickOffer_, row++, 4);
    g->addWidget(label("Compte"), row, 0);
    g->addWidget(accountBox_, row, 1, 1, 3);
    g->addWidget(pickAccount_, row++, 4);
    g->addWidget(label("Date d'achat"), row, 0);
    g->addWidget(boughtOn_, row++, 1, Qt::AlignLeft);
    g->addWidget(label(QString::fromUtf8("Montant Payé")), row, 0);
    g->addWidget(paid_, row, 1, Qt::AlignLeft);
    g->addWidget(label(QString::fromUtf8("Montant de \nremboursement prévu ")), row, 2);
    g->addWidget(expected_, row++, 3, Qt::AlignLeft);
    g->addWidget(label("Commentaire"), row, 0);
    g->addWidget(comment_, row++, 1, 1, 4);
    g->addWidget(refunded_, row, 0, 1, 2);
    g->addWidget(refundedMark_, row++, 2, 1, 3);
    g->addWidget(refundGroup_, row++, 0, 1, 5);
    g->setColumnStretch(3, 1);
    g->setRowStretch(row, 1);
    return panel;
}

void TFachat::buildRefundGroup(QWidget* panel) {
    refundGroup_ = new QGroupBox(QString::fromUtf8("Si remboursement effectué"), panel);
    refundGroup_->setObjectName("grremb");
    refundedOn_ = new ui::CheckedDateEdit(refundGroup_);
    refundedOn_->setObjectName("edateremb");
    refundedOn_->setToolTip("Saisir la date du remboursement");
    received_ = amountEdit(refundGroup_, "erembreel", 50, "Saisir ici le montant du remboursement");
    // Only the amounts paid and expected are never negative.
    received_->setNegativeAllowed(true);
    refundComment_ = ui::lineEdit(refundGroup_, "ecommentaire", 30);
    refundComment_->setToolTip("Saisir eventuellement ici un commentaire");
    auto* r = new QGridLayout(refundGroup_);
    r->addWidget(new QLabel("Date de remboursement", refundGroup_), 0, 0);
    r->addWidget(refundedOn_, 0, 1, Qt::AlignLeft);
    r->addWidget(new QLabel(QString::fromUtf8("Montant de \nremboursement réel"), refundGroup_), 1,
                 0);
    r->addWidget(received_, 1, 1, Qt::AlignLeft);
    r->addWidget(new QLabel("Commentaire", refundGroup_), 2, 0);
    r->addWidget(refundComment_, 2, 1);
    r->setColumnStretch(1, 1);
}

void TFachat::buildCommands() {
    ok_ = ui::button(this, "SOK", "Valider",
                     QString::fromUtf8("Valider la création ou la modification"));
    ok_->setDefault(true);
    back_ = ui::button(this, "sretour", "Retour", "Annuler la saisie");
    back_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &TFachat::confirm);
    connect(back_, &QPushButton::clicked, this, &TFachat::reject);
}

// listQuery_ is cleared too, so save patches a list row only when this opening's opener set the
// list again.
void TFachat::setMode(ui::Mode mode) {
    mode_ = mode;
    // One opener's presets never reach the next opening.
    purchaseNumber_ = 0;
    offerNumber_ = 0;
    offerLabelPreset_.clear();
    postageRefunded_ = false;
    listQuery_ = nullptr;
}

void TFachat::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window coming back from the task bar keeps what was typed.
    if (!event->spontaneous()) prepareOpening();
}

// prepareOpening clears everything first and then applies the mode's data. The offer number
// survives only in CreateForOffer, where the opener preset it.
void TFachat::prepareOpening() {
    saved_ = false;
    purchaseGone_ = false;
    movedFrom_.reset();
    offerBox_->clear();
    accountBox_->clear();
    boughtOn_->setDate(QDate::currentDate());
    paid_->setText("0");
    expected_->setText("0");
    refundedMark_->hide();
    {
        // Blocked so that refundTicked does not run; showRefundGroup(false) below hides the group
        // directly.
        const QSignalBlocker quiet(refunded_);
        refunded_->setChecked(false);
    }
    refundedOn_->setDate(QDate::currentDate());
    received_->setText("0");
    refundComment_->clear();
    showRefundGroup(false);
    comment_->clear();
    accountNumber_ = 0;
    if (mode_ != ui::Mode::CreateForOffer) offerNumber_ = 0;
    loadedOffer_ = 0;

    if (mode_ == ui::Mode::CreateForOffer)
        offerBox_->setText(offerLabelPreset_.isEmpty() ? offerLabel(services_.db, offerNumber_)
                                                       : offerLabelPreset_);
    // Loaded after the resets so that the stored values replace them.
    if (mode_ == ui::Mode::Change) loadPurchase();

    // A change may give the purchase another offer; its buyer stays.
    pickOffer_->setVisible(mode_ != ui::Mode::CreateForOffer);
    pickAccount_->setVisible(mode_ != ui::Mode::Change);
    boughtOn_->setFocus();
}

// A failed read is only logged and leaves the reset values. The labels are still looked up, then
// for offer 0 and account 0.
void TFachat::loadPurchase() {
    store::Rows rs;
    try {
        rs = services_.db.select(purchaseStatement(purchaseNumber_));
    } catch (const std::exception& e) {
        qCWarning(store::lcStore) << "purchase" << purchaseNumber_ << "not read:" << e.what();
    }
    if (!rs.isEmpty()) {
        // loadedOffer_ keeps the offer as read, so that save can tell whether chooseOffer moved
        // the purchase.
        offerNumber_ = loadedOffer_ = store::fieldInt(rs, "oc_nuoffre");
        accountNumber_ = store::fieldInt(rs, "oc_nucpt");
        store::setPickerDate(*boughtOn_, store::fieldDate(rs, "oc_datea"));
        const QDate refundedOn = store::fieldDate(rs, "oc_dater");
        store::setPickerDate(*refundedOn_, refundedOn);
        const qint64 received = store::fieldInt(rs, "oc_mtremb");
        paid_->setText(store::textFromCents(store::fieldInt(rs, "oc_mtp")));
        expected_->setText(store::textFromCents(store::fieldInt(rs, "oc_mtrb")));
        received_->setText(store::textFromCents(received));
        // The refund counts as dated only when the stored date is valid and differs from the
        // no-date value that save writes for an unticked box.
        const bool dated = refundedOn.isValid() && refundedOn != store::noDate();
        {
            const QSignalBlocker quiet(refunded_);
            refunded_->setChecked(dated);
        }
        showRefundGroup(dated);
        // A refund stored without its date is kept, not zeroed: saving then
        // asks for the date, so it is never dropped without the user's say.
        refundedMark_->setVisible(received >= 1);
        refundComment_->setText(store::fieldText(rs, "oc_comment"));
        // Tables made before oc_comgene existed have no such column, and the index check leaves
        // the box empty for them.
        if (rs.columnIndex("oc_comgene") >= 0)
            comment_->setText(store::fieldText(rs, "oc_comgene"));
    }
    offerBox_->setText(offerLabel(services_.db, offerNumber_));
    accountBox_->setText(accounts::accountTitle(services_.db, accountNumber_));
}

void TFachat::showRefundGroup(bool shown) {
    refundGroup_->setVisible(shown);
}

void TFachat::chooseOffer() {
    picker_->setKind(accounts::PickKind::Offer);
    picker_->exec();
    // A cancelled pick keeps the current offer and its label.
    if (!picker_->picked()) return;
    // The refund expected stays as it is.
    offerNumber_ = picker_->number();
    offerBox_->setText(offerLabel(services_.db, offerNumber_));
}

void TFachat::chooseAccount() {
    picker_->setKind(accounts::PickKind::Account);
    picker_->exec();
    if (!picker_->picked()) return;
    accountNumber_ = picker_->number();
    accountBox_->setText(accounts::accountTitle(services_.db, accountNumber_));
}

// Unticking zeroes the amount received. Without that, validationMessage would refuse a hidden
// amount above zero that has no date.
void TFachat::refundTicked(bool ticked) {
    if (!ticked) received_->setText("0");
    showRefundGroup(ticked);
}

bool TFachat::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the amount paid for another control of the window, not for a
    // menu or another application.
    if (watched == paid_ && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus moving to a popup menu or another window does not count as leaving the box.
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) paidLeft();
    }
    return QDialog::eventFilter(watched, event);
}

// Nothing happens until an offer is chosen. An amount that cannot be read sets the expected refund
// to 0. Otherwise the expected refund is the amount paid in euros, plus stampPrice_ when the
// preset flag or the offer says postage is refunded: 10,45 paid with a stamp at 0.80 gives
// "11,25". Whatever was typed in the expected box is overwritten.
void TFachat::paidLeft() {
    if (offerNumber_ <= 0) return;
    const store::TypedAmount paid = paid_->amount();
    if (!paid.ok()) {
        expected_->setText("0");
        return;
    }
    double value = double(paid.cents) / 100.0;
    if (postageRefunded_ || offerRefundsPostage(services_.db, offerNumber_)) value += stampPrice_;
    expected_->setText(generalNumber(value));
}

QString TFachat::validationMessage() const {
    // Each failing check replaces the message: only the last one is shown.
    QString message;
    const QString paid = paid_->refusal(QString::fromUtf8("Le montant payé"));
    const QString expected =
        expected_->refusal(QString::fromUtf8("Le montant du remboursement prévu"));
    const QString received = received_->refusal(QString::fromUtf8("Le montant remboursé"));
    for (const QString& refusal : {paid, expected, received})
        if (!refusal.isEmpty()) message = refusal;
    // The missing-date check runs only when no amount was refused.
    if (message.isEmpty() && received_->amount().cents > 0 && !refunded_->isChecked())
        message = QString::fromUtf8("La date de remboursement n'est pas précisée");
    // A purchase without an offer would be stored where no list shows it.
    if (mode_ != ui::Mode::Change && offerNumber_ <= 0)
        message = QString::fromUtf8("L'offre n'est pas choisie");
    // Checked last, so it wins: with neither an offer nor an account, the message is about the
    // account.
    if (accountNumber_ == 0) message = QString::fromUtf8("Le compte est incorrect");
    return message;
}

void TFachat::confirm() {
    if (mode_ == ui::Mode::Change) {
        // A purchase deleted since (or never there) is said so, not "saved".
        if (!purchaseStillThere(services_.db, services_.prompts, purchaseNumber_, purchaseGone_)) {
            // QDialog::reject bypasses the overridden reject and its yes-or-no question. When the
            // purchase is not reported gone, the window stays open.
            if (purchaseGone_) QDialog::reject();
            return;
        }
    }
    const QString message = validationMessage();
    if (!message.isEmpty()) {
        services_.prompts.warning(QString::fromUtf8("Opération Impossible"), message);
        return;
    }
    // A save the engine refused keeps the window open with what was typed.
    if (!save()) return;
    // saved_ is set before accept, so it is already true when exec returns to the opener.
    saved_ = true;
    accept();
}

bool TFachat::save() {
    store::Database& db = services_.db;
    PurchaseValues p;
    p.offer = offerNumber_;
    p.account = accountNumber_;
    p.boughtOn = boughtOn_->date();
    p.paidCents = paid_->amount().cents;
    p.expectedCents = expected_->amount().cents;
    p.receivedCents = received_->amount().cents;
    // An unticked box stores the no-date value, which loadPurchase reads back as "not dated".
    p.refundedOn = refunded_->isChecked() ? refundedOn_->date() : store::noDate();
    // The flag follows the amount received, not the tick box: ticked with 0 received writes "N"
    // together with a date.
    p.refunded = p.receivedCents > 0;
    p.comment = refundComment_->text();

    if (mode_ != ui::Mode::Change) {
        // If the new key cannot be had, its error takes the place of the insert's result, so both
        // failures reach the same message.
        const auto number = db.nextKey("oc_nu", "offcpt");
        if (number) p.number = *number;
        const auto inserted =
            number ? db.runStatement(insertPurchaseStatement(p)) : store::Failure{number.error()};
        if (!inserted) {
            ui::refusedChange(services_.prompts,
                              QString::fromUtf8("L'achat n'a pas pu être enregistré."),
                              inserted.error());
            return false;
        }
    } else {
        p.number = purchaseNumber_;
        // A move is measured against the offer as loaded, not against the offer the window was
        // opened with.
        const bool moved = offerNumber_ != loadedOffer_;
        if (const auto updated = db.runStatement(updatePurchaseStatement(
                p, moved ? std::optional<qint64>(offerNumber_) : std::nullopt));
            !updated) {
            ui::refusedChange(
                services_.prompts,
                QString::fromUtf8("Les modifications de l'achat n'ont pas pu être enregistrées."),
                updated.error());
            return false;
        }
        // Recorded only once the update succeeded, so a refused update never triggers a recount.
        if (moved) movedFrom_ = loadedOffer_;
    }
    // Holds the number written, which after a create is the new key.
    purchaseNumber_ = p.number;

    // Tables made before the general comment existed take the rest of the
    // purchase; a comment typed and not kept is said.
    if (const auto commented = db.runStatement(generalCommentStatement(p.number, comment_->text()));
        !commented) {
        qCWarning(store::lcStore) << "general comment of purchase" << p.number
                                  << "not written:" << commented.error();
        // An empty comment that was not written is only logged; only a typed comment that was lost
        // is shown to the user.
        if (!comment_->text().isEmpty())
            ui::refusedChange(services_.prompts,
                              QString::fromUtf8("L'achat est enregistré, mais pas son "
                                                "commentaire général."),
                              commented.error());
    }

    // A count not refreshed is logged; the purchase is saved all the same.
    if (mode_ != ui::Mode::Change) {
        (void)db.refreshPurchaseCount(p.offer);
        // A create recounts only its own offer.
        return true;
    }
    // A change recounts only when the offer moved, and then it recounts both the old offer and the
    // new one.
    if (movedFrom_) {
        (void)db.refreshPurchaseCount(*movedFrom_);
        (void)db.refreshPurchaseCount(p.offer);
    }
    // The opener's list shows the change without being filled again.
    if (listQuery_ && !listQuery_->rows().eof() &&
        store::fieldInt(listQuery_->rows(), "oc_nu") == p.number) {
        std::vector<std::pair<std::string, store::Value>> changes{
            {"oc_datea", store::Value::date(p.boughtOn)},
            {"oc_mtp", store::Value::integer(p.paidCents)},
            {"oc_mtrb", store::Value::integer(p.expectedCents)},
            {"oc_mtremb", store::Value::integer(p.receivedCents)},
            {"oc_topremb", store::Value::text(p.refunded ? "O" : "N")},
            {"oc_dater", store::Value::date(p.refundedOn)}};
        if (movedFrom_) changes.emplace_back("oc_nuoffre", store::Value::integer(p.offer));
        listQuery_->patchCurrent(changes);
    }
    return true;
}

// Qt also calls this for Escape, so every way of closing asks first; QDialog::reject runs only on
// a yes.
void TFachat::reject() {
    if (services_.prompts.askYesNo("Demande de confirmation",
                                   "Abandon de la saisie ou de la modification"))
        QDialog::reject();
}

} // namespace purchases
