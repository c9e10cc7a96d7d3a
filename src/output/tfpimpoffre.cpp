/*
 * Lets the user pick the kind of offer list and a pause at each page end. The list is then printed
 * to the services' print target, to an on-screen preview or to a PDF file. Each button hands its
 * target to print(), which reads the current selection through the opener's callback, calls
 * printOfferList and reports the outcome.
 */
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

Tfpimpoffre::Tfpimpoffre(const ui::Services& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    ui::modalWindow(this, "Tfpimpoffre", "Impression des offres");

    auto* settings = new QGroupBox("Parametrage de l'impression", this);
    settings->setObjectName("gbparametrage");

    auto* kinds = new QGroupBox(QString::fromUtf8("Type de liste à imprimer"), settings);
    // All radio buttons share the kinds group box as parent, so Qt makes them mutually exclusive.
    // The detailed list is checked at start.
    auto radio = [&](const char* name, const char* caption) {
        auto* r = new QRadioButton(QString::fromUtf8(caption), kinds);
        r->setObjectName(name);
        return r;
    };
    barcodes_ = radio("rimpliste1", "Liste avec code barres(12 offres par page)");
    simple_ = radio("rimpliste2", "Liste simple (46 offres / page)");
    detailed_ = radio("rimpliste3", "Liste  detaillée (21 offres / page)");
    largeSimple_ = radio("rlistegrandtaille", "Liste simple grande taille (29 offres/page) ");
    largeDetailed_ =
        radio("rlistedetaillegrandetaille", "Liste  detaillée grande taille(9 offres / page)");
    detailed_->setChecked(true);
    auto* kindRows = new QVBoxLayout(kinds);
    for (QRadioButton* r : {barcodes_, simple_, detailed_, largeSimple_, largeDetailed_})
        kindRows->addWidget(r);

    auto* extra = new QGroupBox(QString::fromUtf8("Parametre supplémentaire"), settings);
    pause_ = new QCheckBox(QString::fromUtf8("Faire une pause à la fin de chaque page"), extra);
    pause_->setObjectName("chpausefindepage");
    (new QVBoxLayout(extra))->addWidget(pause_);

    auto* body = new QVBoxLayout(settings);
    body->addWidget(kinds);
    body->addWidget(extra);
    body->addStretch();

    print_ = ui::button(this, "slancer", "Lancer l'impression", "Lancer l'impression des offres");
    print_->setDefault(true);
    // Beyond the printer: the same pages on screen, or in a PDF file.
    preview_ = ui::button(this, "sapercu", QString::fromUtf8("Aperçu"),
                          QString::fromUtf8("Voir les pages avant de les imprimer"));
    pdf_ =
        ui::button(this, "spdf", "Enregistrer en PDF", "Enregistrer les pages dans un fichier PDF");
    back_ = ui::button(this, "sretour", "Retour", "Retour");
    // Only the print button is default, so Enter starts printing and never the preview, the PDF
    // save or the close.
    for (QPushButton* b : {preview_, pdf_, back_})
        b->setAutoDefault(false);
    connect(print_, &QPushButton::clicked, this, [this] { print(services_.printTarget, true); });
    // The preview and PDF targets are locals, made anew on each click and living only while their
    // print call runs.
    connect(preview_, &QPushButton::clicked, this, [this] {
        ui::PreviewTarget preview(this);
        print(preview, false);
    });
    connect(pdf_, &QPushButton::clicked, this, [this] {
        ui::SaveAsPdfTarget pdf(services_.prompts);
        print(pdf, true);
    });
    connect(back_, &QPushButton::clicked, this, &QDialog::reject);

    ui::panelAboveButtons(this, settings, {print_, preview_, pdf_, back_}, 16);
    resize(DesignWidth, DesignHeight);
}

// With the buttons exclusive, at most one is checked. The order of the tests matters only when
// none is, which falls back to the detailed list.
ListKind Tfpimpoffre::listKind() const {
    if (largeDetailed_->isChecked()) return ListKind::LargeDetailed;
    if (largeSimple_->isChecked()) return ListKind::LargeSimple;
    if (detailed_->isChecked()) return ListKind::Detailed;
    if (simple_->isChecked()) return ListKind::Simple;
    if (barcodes_->isChecked()) return ListKind::Barcodes;
    return ListKind::Detailed;
}

bool Tfpimpoffre::pauseAtPageEnd() const {
    return pause_->isChecked();
}

void Tfpimpoffre::print(ui::PrintTarget& target, bool announceEnd) {
    // The selection is read at each print, so criteria changed on the offers page while this
    // window stays open are used. Without a callback, a default OfferSelection applies.
    const OfferSelection selection = selection_ ? selection_() : OfferSelection{};
    switch (printOfferList(services_.db, listKind(), pauseAtPageEnd(), selection, target,
                           services_.prompts)) {
    case PrintOutcome::Printed:
        if (announceEnd)
            services_.prompts.information("Information",
                                          QString::fromUtf8("L'impression est terminée"));
        break;
    // An empty selection is told on every target, the preview included, whose end is otherwise
    // silent.
    case PrintOutcome::NothingToPrint:
        services_.prompts.information(
            "Information", QString::fromUtf8("Aucune offre ne correspond aux critères : il "
                                             "n'y a rien à imprimer."));
        break;
    case PrintOutcome::NotPrinted:
        // The target has said why, or the user cancelled.
        break;
    }
}

} // namespace output
