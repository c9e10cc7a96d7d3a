#pragma once
// "Creation / Modification / Visu Compte": one account typed in, created or
// changed. The opener sets the mode (and in "M" the list whose current row is
// the account), shows it modally and reads the result.

#include <QDialog>
#include <QString>

#include <array>

class QLineEdit;
class QPushButton;

namespace store {
class Database;
class Query;
} // namespace store
namespace ui {
class Desktop;
class Prompts;
} // namespace ui

namespace accounts {

class Tfcremodcpte : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 646;
    static constexpr int DesignHeight = 450;

    Tfcremodcpte(store::Database& db, ui::Prompts& prompts, ui::Desktop& desktop,
                 QWidget* parent = nullptr);

    // "C" creates an account from empty boxes; "M" changes the current row of
    // the list query (whose co_nucpte is the account number).
    void setMode(const QString& mode) { mode_ = mode; }
    void setListQuery(store::Query* list) { listQuery_ = list; }
    void setAccountNumber(qint64 number) { accountNumber_ = number; }
    QString mode() const { return mode_; }
    qint64 accountNumber() const { return accountNumber_; }
    // "OK" once an opening ended with a save; a later opening does not clear it.
    QString result() const { return result_; }

    // Leaving without saving asks first (sretour, Escape and the close box).
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The eleven boxes in the order of the statements, with their field and
    // the UPDATE's assignment.
    struct Box {
        QLineEdit* edit;
        const char* field;
        const char* assignment;
    };
    std::array<Box, 11> boxes() const;

    void FormShow();
    void boutokClick();
    void chooseDocument(QLineEdit* box);
    void openDocument(QLineEdit* box);
    bool save();
    QString insertStatement(qint64 number) const;
    QString updateStatement() const;

    store::Database& db_;
    ui::Prompts& prompts_;
    ui::Desktop& desktop_;
    QString mode_ = "C";
    store::Query* listQuery_ = nullptr;
    qint64 accountNumber_ = 0;
    QString result_;

    QLineEdit* eintit_;
    QLineEdit* enomb_;
    QLineEdit* ead1_;
    QLineEdit* ead2_;
    QLineEdit* ead3_;
    QLineEdit* erb_;
    QLineEdit* era_;
    QLineEdit* ecpte_;
    QLineEdit* ecle_;
    QLineEdit* eWord1_;
    QLineEdit* Eword2_;
    QPushButton* boutok_;
    QPushButton* sretour_;
};

} // namespace accounts
