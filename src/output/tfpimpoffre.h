#pragma once
// "Impression des offres": the kind of offer list to print and whether to
// pause after each page. The offers page opens it; it prints the offers of
// that page's criteria in that page's order, and stays open.

#include "output/documents.h"
#include "ui/services.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QPushButton;
class QRadioButton;

namespace output {

class Tfpimpoffre : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 520;
    static constexpr int DesignHeight = 350;

    // "Lancer l'impression" sends the lists to the services' print target.
    Tfpimpoffre(const ui::Services& services, QWidget* parent = nullptr);

    // The offers page's criteria and sort, read when a list is printed; all
    // offers in table order until the opener sets it.
    void setSelection(std::function<OfferSelection()> selection) {
        selection_ = std::move(selection);
    }
    // The first checked kind among 6, 5, 3, 2, 1; 3 when none is.
    ListKind listKind() const;
    bool pauseAtPageEnd() const;

private:
    // The preview needs no word at its end; paper and files do.
    void print(ui::PrintTarget& target, bool announceEnd);

    const ui::Services& services_;
    std::function<OfferSelection()> selection_;

    QRadioButton* barcodes_;
    QRadioButton* simple_;
    QRadioButton* detailed_;
    QRadioButton* largeSimple_;
    QRadioButton* largeDetailed_;
    QCheckBox* pause_;
    QPushButton* print_;
    QPushButton* preview_;
    QPushButton* pdf_;
    QPushButton* back_;
};

} // namespace output
