#include "import/importpage.h"

#include "ui/builders.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace imports {

ImportPage::ImportPage(const ui::Services& services, QWidget* parent)
    : QWidget(parent), services_(services) {
    ui::mainPage(this, "tabimportquozelt");
    auto* title = new QLabel("IMPORTATION DES FICHES A PARTIR DU SITE QUOZELT", this);
    title->setObjectName("labtitreimport");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* note =
        new QLabel(QString::fromUtf8("Les offres de type 'bon plan' ne sont pas importées"), this);
    QFont italic = note->font();
    italic.setItalic(true);
    note->setFont(italic);

    auto [origin, france, belgium] =
        ui::radioPair(this, "ORIGINE DES OFFRES", "raoffrefrance", "Offres Francaises",
                      "raoffrebelgique", "Offres Belges");
    origin->setObjectName("grorigine");
    france_ = france;
    belgium_ = belgium;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(note);
    auto* originRow = new QHBoxLayout;
    originRow->addWidget(origin);
    originRow->addStretch();
    layout->addLayout(originRow);
    layout->addStretch();
}

bool ImportPage::belgianOrigin() const {
    return belgium_->isChecked();
}

void ImportPage::setBelgianOrigin(bool belgian) {
    belgium_->setChecked(belgian);
    france_->setChecked(!belgian);
}

} // namespace imports
