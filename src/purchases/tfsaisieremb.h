#pragma once
// "Saisie du Remboursement": the refund of one purchase has come; its amount,
// date and comment are written to the purchase and to the opener's list row.
// Any window may open it: set the purchase (and the list showing it), show
// it modally.

#include "ui/services.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace store {
class Query;
}
namespace ui {
class AmountEdit;
class CheckedDateEdit;
} // namespace ui

namespace purchases {

class Tfsaisieremb : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 480;
    static constexpr int DesignHeight = 330;

    Tfsaisieremb(const ui::Services& services, QWidget* parent = nullptr);

    void setPurchaseNumber(qint64 purchase) { purchaseNumber_ = purchase; }
    // The list whose current row shows the purchase; it is patched after a save.
    void setListQuery(store::Query* list) { listQuery_ = list; }
    qint64 purchaseNumber() const { return purchaseNumber_; }
    // True when the last opening ended with a save.
    bool saved() const { return saved_; }
    // The last opening found the purchase gone from the table and said so.
    bool purchaseGone() const { return purchaseGone_; }

    // Leaving without saving asks first (sretour, Escape and the close box).
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void prepareOpening();
    void confirm();
    bool save();

    const ui::Services& services_;
    qint64 purchaseNumber_ = 0;
    store::Query* listQuery_ = nullptr;
    bool saved_ = false;
    bool purchaseGone_ = false;

    QLineEdit* product_;
    QLineEdit* account_;
    QLineEdit* boughtOn_;
    QLineEdit* paid_;
    QLineEdit* expected_;
    ui::AmountEdit* received_;
    ui::CheckedDateEdit* refundedOn_;
    QLineEdit* comment_;
    QPushButton* ok_;
    QPushButton* back_;
};

} // namespace purchases
