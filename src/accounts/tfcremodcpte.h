#pragma once
// "Creation / Modification / Visu Compte": one account typed in, created or
// changed. The opener sets the mode (and, to change one, the list whose
// current row is the account), shows it modally and reads saved().

#include "accounts/statements.h"
#include "ui/services.h"

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace store {
class Query;
}

namespace accounts {

class Tfcremodcpte : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 646;
    static constexpr int DesignHeight = 450;

    Tfcremodcpte(const ui::Services& services, QWidget* parent = nullptr);

    // Create from empty boxes, or change the current row of the list query
    // (whose co_nucpte is the account number).
    void setMode(ui::Mode mode) { mode_ = mode; }
    void setListQuery(store::Query* list) { listQuery_ = list; }
    void setAccountNumber(qint64 number) { accountNumber_ = number; }
    ui::Mode mode() const { return mode_; }
    qint64 accountNumber() const { return accountNumber_; }
    // True once an opening ended with a save; a later opening does not clear it.
    bool saved() const { return saved_; }

    // Leaving without saving asks first (sretour, Escape and the close box).
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The eleven boxes in the order of the statements (AccountFields).
    std::array<QLineEdit*, 11> boxes() const;
    AccountTexts texts() const;

    void FormShow();
    void boutokClick();
    void chooseDocument(QLineEdit* box);
    void openDocument(QLineEdit* box);
    bool save();

    const ui::Services& services_;
    ui::Mode mode_ = ui::Mode::Create;
    store::Query* listQuery_ = nullptr;
    qint64 accountNumber_ = 0;
    bool saved_ = false;

    QLineEdit* title_;
    QLineEdit* holder_;
    QLineEdit* address1_;
    QLineEdit* address2_;
    QLineEdit* address3_;
    QLineEdit* bankCode_;
    QLineEdit* branchCode_;
    QLineEdit* accountNumberBox_;
    QLineEdit* key_;
    QLineEdit* document1_;
    QLineEdit* document2_;
    QPushButton* ok_;
    QPushButton* back_;
};

} // namespace accounts
