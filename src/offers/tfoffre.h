#pragma once
// "Creation/Modification": one offer created, or shown and changed. The
// opener sets the mode (and, to change one, the list whose current row is the
// offer), shows it modally, then reads saved(), changed() and
// purchasesChanged().

#include "offers/statements.h"
#include "ui/services.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace store {
class Query;
}

namespace offers {

class OfferPurchases;
class TfChQuozelt;

class Tfoffre : public QDialog {
    Q_OBJECT
public:
    Tfoffre(const ui::Services& services, QWidget* parent = nullptr);

    // Create from empty boxes, or change the current row of the list query.
    void setMode(ui::Mode mode) { mode_ = mode; }
    void setListQuery(store::Query* list) { listQuery_ = list; }
    ui::Mode mode() const { return mode_; }
    qint64 offerNumber() const { return offerNumber_; }
    // The number a new offer's purchases are recorded under while it is typed.
    qint64 reservedNumber() const { return reservedNumber_; }

    bool saved() const { return saved_; }
    // An offer field was edited during the last opening.
    bool changed() const { return changed_; }
    // A purchase of the offer was added, deleted, changed or refunded from the window.
    bool purchasesChanged() const { return purchasesChanged_; }
    // A purchase was given another offer from the window: that offer's count changed too.
    bool purchaseMoved() const { return purchaseMoved_; }

    // The working stamp price of the settings, in euros, for the purchases added here.
    void setStampPrice(double euros);
    OfferPurchases* purchasesTab() const { return purchases_; }

    // Leaving without saving asks first (sretour, Escape and the close box).
    void reject() override;

signals:
    // "Envoi Email" on a stored offer.
    void mailRequested(qint64 offer);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The constructor's steps, in the order the controls are made.
    QWidget* buildNameRow();
    QWidget* buildGeneralPage();
    QGroupBox* buildSiteGroup(QWidget* general);
    void buildTextPages();
    QWidget* buildPurchasesPage();
    void connectChangeMarks();
    QList<QPushButton*> buildCommands();

    // Each opening: the value lists, then the offer or empty boxes.
    void prepareOpening();
    void clearFields();
    void loadOffer();
    // OK: validated and saved when anything changed, then closed.
    void confirm();
    bool validate();
    bool save();
    OfferFields fields() const;
    void changeSiteNumber();
    void mailOffer();
    void showSiteNumber(qint64 number);
    void markChanged() { changed_ = true; }

    const ui::Services& services_;
    ui::Mode mode_ = ui::Mode::Create;
    store::Query* listQuery_ = nullptr;
    qint64 offerNumber_ = 0;
    qint64 reservedNumber_ = 0;
    bool saved_ = false;
    bool changed_ = false;
    bool purchasesChanged_ = false;
    bool purchaseMoved_ = false;

    QComboBox* brand_;
    QLineEdit* product_;
    QTabWidget* pages_;
    QComboBox* type_;
    QLineEdit* barcode_;
    QLineEdit* shelf_;
    QCheckBox* noStartDate_;
    QDateEdit* startDate_;
    QCheckBox* noEndDate_;
    QDateEdit* endDate_;
    QCheckBox* proof_;
    QCheckBox* postage_;
    QComboBox* handler_;
    QLabel* siteNumber_;
    QList<QPushButton*> siteButtons_;
    QPlainTextEdit* conditions_;
    QPlainTextEdit* address_;
    QPlainTextEdit* barcodeDetails_;
    OfferPurchases* purchases_;
    TfChQuozelt* siteNumberDialog_;
};

} // namespace offers
