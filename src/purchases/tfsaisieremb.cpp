/*
 * Builds the refund entry window and runs one opening of it. Each show by the application refills
 * the read-only boxes from the purchase that refundEntryStatement reads; confirm checks the typed
 * amount and that the purchase still exists, then save runs saveRefundStatement and patches the
 * opener's list row. saved_ and purchaseGone_ are reset at each opening and read by the opener
 * afterwards. setPurchaseNumber, and setListQuery if used, must come before the show, because
 * prepareOpening and save read them then.
 */
#include "purchases/tfsaisieremb.h"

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

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace purchases {

namespace {

// Read-only and unfocusable, so Tab moves only through the amount, the refund date and the
// comment.
QLineEdit* shownBox(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

} // namespace

namespace {

// What a screen reader says for the controls of the window.
const ui::Spoken spokenNames[] = {
    {"labproduit", "Produit"},
    {"labcompte", "Compte"},
    {"labdate", "Date d'achat"},
    {"labmtpaye", QString::fromUtf8("Montant payé")},
    {"labmtprevu", QString::fromUtf8("Montant prévu")},
    {"emtrembourse", QString::fromUtf8("Montant remboursé")},
    {"dtDateremb", "Date de remboursement"},
    {"ecommentaire", "Commentaire"},
};

} // namespace

Tfsaisieremb::Tfsaisieremb(const ui::Services& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    ui::modalWindow(this, "Tfsaisieremb", "Saisie du Remboursement");

    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameShape(QFrame::StyledPanel);

    product_ = shownBox(panel, "labproduit");
    account_ = shownBox(panel, "labcompte");
    boughtOn_ = shownBox(panel, "labdate");
    paid_ = shownBox(panel, "labmtpaye");
    expected_ = shownBox(panel, "labmtprevu");
    received_ = new ui::AmountEdit(panel);
    received_->setObjectName("emtrembourse");
    received_->setMaxLength(6);
    received_->setNegativeAllowed(true);
    received_->setToolTip(QString::fromUtf8("Saisir ici le montant qui a été remboursé"));
    refundedOn_ = new ui::CheckedDateEdit(panel);
    refundedOn_->setObjectName("dtDateremb");
    refundedOn_->setToolTip("Saisir ici la date du remboursement");
    comment_ = ui::lineEdit(panel, "ecommentaire", 30);
    comment_->setToolTip("Saisir ici eventuellement un commentaire");

    // Each narrow box is ten digits wide plus 16 pixels of margin: with a 7-pixel digit, 10 * 7 +
    // 16 = 86 pixels.
    const int digit = fontMetrics().horizontalAdvance('0');
    for (QLineEdit* e : {boughtOn_, paid_, expected_, static_cast<QLineEdit*>(received_)})
        e->setFixedWidth(10 * digit + 16);

    auto* g = new QGridLayout(panel);
    g->setVerticalSpacing(10);
    auto label = [&](const QString& text) { return new QLabel(text, panel); };
    int row = 0;
    g->addWidget(label("Produit"), row, 0);
    g->addWidget(product_, row++, 1, 1, 3);
    g->addWidget(label("Compte"), row, 0);
    g->addWidget(account_, row++, 1, 1, 3);
    g->addWidget(label("Date d'achat"), row, 0);
    g->addWidget(boughtOn_, row++, 1, Qt::AlignLeft);
    g->addWidget(label(QString::fromUtf8("Mt Payé")), row, 0);
    g->addWidget(paid_, row, 1, Qt::AlignLeft);
    g->addWidget(label(QString::fromUtf8("Mt prévu")), row, 2);
    g->addWidget(expected_, row++, 3, Qt::AlignLeft);
    g->addWidget(label(QString::fromUtf8("Montant remboursé")), row, 0);
    g->addWidget(received_, row++, 1, Qt::AlignLeft);
    g->addWidget(label("Date de remboursement"), row, 0);
    g->addWidget(refundedOn_, row++, 1, Qt::AlignLeft);
    g->addWidget(label("Commentaire"), row, 0);
    g->addWidget(comment_, row++, 1, 1, 3);
    // Column 3 takes the spare width, so product, account and comment, which span columns 1 to 3,
    // widen while the fixed-width boxes stay left; the last row's stretch keeps the rows at the
    // top.
    g->setColumnStretch(3, 1);
    g->setRowStretch(row, 1);

    ok_ = ui::button(this, "SOK", "Valider", "Valider la saisie du remboursement");
    ok_->setDefault(true);
    back_ = ui::button(this, "sretour", "Retour", "Annuler la saisie");
    // Without auto-default, Enter always goes to Valider, even when Retour has focus.
    back_->setAutoDefault(false);
    connect(ok_, &QPushButton::clicked, this, &Tfsaisieremb::confirm);
    connect(back_, &QPushButton::clicked, this, &Tfsaisieremb::reject);
    ui::panelAboveButtons(this, panel, {ok_, back_});
    ui::reportRefusedDates(this, services_.prompts);

    setFixedSize(DesignWidth, DesignHeight);
    ui::nameControls(this, spokenNames);
}

void Tfsaisieremb::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows, such as a restore after minimising, skip the reset, so typed values
    // survive.
    if (!event->spontaneous()) prepareOpening();
}

void Tfsaisieremb::prepareOpening() {
    saved_ = false;
    purchaseGone_ = false;
    // Every box is cleared before the read, so a missing purchase or a failed read leaves blanks
    // instead of the previous opening's purchase.
    refundedOn_->setDate(QDate::currentDate());
    received_->clear();
    comment_->clear();
    for (QLineEdit* e : {product_, account_, boughtOn_, paid_, expected_})
        e->clear();
    try {
        auto rs = services_.db.select(refundEntryStatement(purchaseNumber_));
        // An empty result shows nothing and gives no message; confirm's existence check catches a
        // purchase that is gone.
        if (!rs.isEmpty()) {
            account_->setText(store::fieldText(rs, "co_intit"));
            product_->setText(store::fieldText(rs, "o_marque") + '/' +
                              store::fieldText(rs, "o_produit"));
            boughtOn_->setText(store::displayDate(store::fieldDate(rs, "oc_datea")));
            // Stored amounts are in cents and are shown as text.
            paid_->setText(store::textFromCents(store::fieldInt(rs, "oc_mtp")));
            expected_->setText(store::textFromCents(store::fieldInt(rs, "oc_mtrb")));
            // The purchase's existing comment is prefilled; save writes the box back whole, so it
            // replaces that comment.
            comment_->setText(store::fieldText(rs, "oc_comment"));
        }
    } catch (const std::exception& e) {
        // A failed read is only logged; the window still opens with blank boxes.
        qCWarning(store::lcStore) << "purchase" << purchaseNumber_ << "not read:" << e.what();
    }
    received_->setFocus();
}

void Tfsaisieremb::confirm() {
    // A non-empty refusal means the amount cannot be taken; the window stays open for correction.
    if (const QString refusal = received_->refusal("le montant saisi"); !refusal.isEmpty()) {
        services_.prompts.warning(QString::fromUtf8("Opération Impossible"), refusal);
        return;
    }
    // purchaseStillThere sets purchaseGone_. A gone purchase closes the window through
    // QDialog::reject directly, skipping this class's confirmation question. When the check fails
    // for any other reason, the window stays open.
    if (!purchaseStillThere(services_.db, services_.prompts, purchaseNumber_, purchaseGone_)) {
        if (purchaseGone_) QDialog::reject();
        return;
    }
    // A save the engine refused keeps the window open with what was typed.
    if (!save()) return;
    // Set before accept so the opener reads true as soon as exec returns.
    saved_ = true;
    accept();
}

bool Tfsaisieremb::save() {
    store::Database& db = services_.db;
    const qint64 cents = received_->amount().cents;
    const QDate refundedOn = refundedOn_->date();
    if (const auto saved = db.runStatement(
            saveRefundStatement(purchaseNumber_, cents, refundedOn, comment_->text()));
        !saved) {
        ui::refusedChange(services_.prompts,
                          QString::fromUtf8("Le remboursement n'a pas pu être enregistré."),
                          saved.error());
        return false;
    }
    // The opener's row is patched only when its current row still shows this purchase. If the list
    // sits at its end or on another row, nothing is patched, so another purchase never gets these
    // values.
    if (listQuery_ && !listQuery_->rows().eof() &&
        store::fieldInt(listQuery_->rows(), "oc_nu") == purchaseNumber_)
        listQuery_->patchCurrent({{"oc_mtremb", store::Value::integer(cents)},
                                  {"oc_dater", store::Value::date(refundedOn)},
                                  {"oc_topremb", store::Value::text("O")}});
    return true;
}

// Answering no keeps the window open with what was typed.
void Tfsaisieremb::reject() {
    if (services_.prompts.askYesNo("Demande de confirmation", "Abandon de la saisie "))
        QDialog::reject();
}

} // namespace purchases
