#pragma once
// "Gestion des Achats/Remboursements": one purchase typed in, created or
// changed. Any window may open it: set the mode first (it clears what an
// earlier opener preset), then the presets of that mode, show it modally and
// read saved().

#include "ui/services.h"

#include <QDialog>
#include <QString>

#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace accounts {
class TFliste;
}
namespace store {
class Query;
}
namespace ui {
class AmountEdit;
class CheckedDateEdit;
} // namespace ui

namespace purchases {

class TFachat : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 560;
    static constexpr int DesignHeight = 470;

    TFachat(const ui::Services& services, QWidget* parent = nullptr);

    // Create: offer and account chosen here. CreateForOffer: the offer is
    // the opener's (setOfferNumber), its picker hidden. Change: the purchase
    // setPurchaseNumber names, shown in the opener's list (setListQuery).
    void setMode(ui::Mode mode);
    void setPurchaseNumber(qint64 purchase) { purchaseNumber_ = purchase; }
    void setOfferNumber(qint64 offer) { offerNumber_ = offer; }
    // CreateForOffer: shown as the offer instead of looking it up (an offer
    // not stored yet: its brand "/" its product).
    void setOfferLabelPreset(const QString& label) { offerLabelPreset_ = label; }
    // CreateForOffer: the opener's offer refunds postage, stored or not.
    void setPostageRefunded(bool refunded) { postageRefunded_ = refunded; }
    // Change: the list whose current row shows the purchase; it is patched after a save.
    void setListQuery(store::Query* list) { listQuery_ = list; }
    // The working stamp price of the settings, in euros, added to the refund
    // proposed when the offer refunds postage.
    void setStampPrice(double euros) { stampPrice_ = euros; }

    ui::Mode mode() const { return mode_; }
    // After a creation, the number the purchase was given.
    qint64 purchaseNumber() const { return purchaseNumber_; }
    qint64 offerNumber() const { return offerNumber_; }
    qint64 accountNumber() const { return accountNumber_; }
    double stampPrice() const { return stampPrice_; }
    // True when the last opening ended with a save.
    bool saved() const { return saved_; }
    // After a saved change that gave the purchase another offer: the offer it left.
    std::optional<qint64> movedFrom() const { return movedFrom_; }
    // The last opening found the purchase gone from the table and said so.
    bool purchaseGone() const { return purchaseGone_; }

    // Leaving without saving asks first (sretour, Escape and the close box).
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The constructor's steps, in the order the controls are made.
    QWidget* buildPanel();
    void buildRefundGroup(QWidget* panel);
    void buildCommands();

    void prepareOpening();
    void loadPurchase();
    void showRefundGroup(bool shown);
    void chooseOffer();
    void chooseAccount();
    void refundTicked(bool ticked);
    void paidLeft();
    void confirm();
    QString validationMessage() const;
    bool save();

    const ui::Services& services_;
    ui::Mode mode_ = ui::Mode::Create;
    qint64 purchaseNumber_ = 0;
    qint64 offerNumber_ = 0;
    qint64 loadedOffer_ = 0; // Change: the offer the purchase had when opened
    qint64 accountNumber_ = 0;
    QString offerLabelPreset_;
    bool postageRefunded_ = false;
    store::Query* listQuery_ = nullptr;
    double stampPrice_ = 0;
    bool saved_ = false;
    bool purchaseGone_ = false;
    std::optional<qint64> movedFrom_;

    accounts::TFliste* picker_;
    QLineEdit* offerBox_;
    QPushButton* pickOffer_;
    QLineEdit* accountBox_;
    QPushButton* pickAccount_;
    ui::CheckedDateEdit* boughtOn_;
    ui::AmountEdit* paid_;
    ui::AmountEdit* expected_;
    QCheckBox* refunded_;
    QLabel* refundedMark_;
    QGroupBox* refundGroup_;
    ui::CheckedDateEdit* refundedOn_;
    ui::AmountEdit* received_;
    QLineEdit* refundComment_;
    QLineEdit* comment_;
    QPushButton* ok_;
    QPushButton* back_;
};

} // namespace purchases
