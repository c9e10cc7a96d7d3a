#include "output/tfpimpoffre.h"

#include "ui/builders.h"
#include "ui/printtarget.h"
#include "ui/prompts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace output {

Tfpimpoffre::Tfpimpoffre(store::Database& db, ui::Prompts& prompts, ui::PrintTarget& printer,
                         QWidget* parent)
    : QDialog(parent), db_(db), prompts_(prompts), printer_(printer) {
    ui::modalWindow(this, "Tfpimpoffre", "Impression des offres");

    auto* settings = new QGroupBox("Parametrage de l'impression", this);
    settings->setObjectName("gbparametrage");

    auto* kinds = new QGroupBox(QString::fromUtf8("Type de liste à imprimer"), settings);
    auto radio = [&](const char* name, const char* caption) {
        auto* r = new QRadioButton(QString::fromUtf8(caption), kinds);
        r->setObjectName(name);
        return r;
    };
    rimpliste1_ = radio("rimpliste1", "Liste avec code barres(12 offres par page)");
    rimpliste2_ = radio("rimpliste2", "Liste simple (46 offres / page)");
    rimpliste3_ = radio("rimpliste3", "Liste  detaillée (21 offres / page)");
    rlistegrandtaille_ = radio("rlistegrandtaille", "Liste simple grande taille (29 offres/page) ");
    rlistedetaillegrandetaille_ =
        radio("rlistedetaillegrandetaille", "Liste  detaillée grande taille(9 offres / page)");
    rimpliste3_->setChecked(true);
    auto* kindRows = new QVBoxLayout(kinds);
    for (QRadioButton* r :
         {rimpliste1_, rimpliste2_, rimpliste3_, rlistegrandtaille_, rlistedetaillegrandetaille_})
        kindRows->addWidget(r);

    auto* extra = new QGroupBox(QString::fromUtf8("Parametre supplémentaire"), settings);
    chpausefindepage_ =
        new QCheckBox(QString::fromUtf8("Faire une pause à la fin de chaque page"), extra);
    chpausefindepage_->setObjectName("chpausefindepage");
    (new QVBoxLayout(extra))->addWidget(chpausefindepage_);

    auto* body = new QVBoxLayout(settings);
    body->addWidget(kinds);
    body->addWidget(extra);
    body->addStretch();

    slancer_ = ui::button(this, "slancer", "Lancer l'impression", "Lancer l'impression des offres");
    slancer_->setDefault(true);
    // Beyond the printer: the same pages on screen, or in a PDF file.
    sapercu_ = ui::button(this, "sapercu", QString::fromUtf8("Aperçu"),
                          QString::fromUtf8("Voir les pages avant de les imprimer"));
    spdf_ =
        ui::button(this, "spdf", "Enregistrer en PDF", "Enregistrer les pages dans un fichier PDF");
    sretour_ = ui::button(this, "sretour", "Retour", "Retour");
    for (QPushButton* b : {sapercu_, spdf_, sretour_})
        b->setAutoDefault(false);
    connect(slancer_, &QPushButton::clicked, this, [this] { print(printer_, true); });
    connect(sapercu_, &QPushButton::clicked, this, [this] {
        ui::PreviewTarget preview(this);
        print(preview, false);
    });
    connect(spdf_, &QPushButton::clicked, this, [this] {
        ui::SaveAsPdfTarget pdf(prompts_);
        print(pdf, true);
    });
    connect(sretour_, &QPushButton::clicked, this, &QDialog::reject);

    ui::panelAboveButtons(this, settings, {slancer_, sapercu_, spdf_, sretour_}, 16);
    resize(DesignWidth, DesignHeight);
}

ListKind Tfpimpoffre::listKind() const {
    if (rlistedetaillegrandetaille_->isChecked()) return ListKind::LargeDetailed;
    if (rlistegrandtaille_->isChecked()) return ListKind::LargeSimple;
    if (rimpliste3_->isChecked()) return ListKind::Detailed;
    if (rimpliste2_->isChecked()) return ListKind::Simple;
    if (rimpliste1_->isChecked()) return ListKind::Barcodes;
    return ListKind::Detailed;
}

bool Tfpimpoffre::pauseAtPageEnd() const {
    return chpausefindepage_->isChecked();
}

void Tfpimpoffre::print(ui::PrintTarget& target, bool announceEnd) {
    const OfferSelection selection = selection_ ? selection_() : OfferSelection{};
    switch (printOfferList(db_, listKind(), pauseAtPageEnd(), selection, target, prompts_)) {
    case PrintOutcome::Printed:
        if (announceEnd)
            prompts_.information("Information", QString::fromUtf8("L'impression est terminée"));
        break;
    case PrintOutcome::NothingToPrint:
        prompts_.information("Information",
                             QString::fromUtf8("Aucune offre ne correspond aux critères : il "
                                               "n'y a rien à imprimer."));
        break;
    case PrintOutcome::NotPrinted:
        // The target has said why, or the user cancelled.
        break;
    }
}

} // namespace output
