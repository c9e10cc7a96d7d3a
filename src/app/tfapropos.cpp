/*
 * Builds the modal about dialog: a sunken panel with the product name in a large bold font, the
 * version, a short description and the data folder, above one OK button that accepts. The folder
 * label stays empty until setDataFolder is called.
 */
#include "app/tfapropos.h"

#include "ui/builders.h"

#include <QDir>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

Tfapropos::Tfapropos(QWidget* parent) : QDialog(parent) {
    ui::modalWindow(this, "Tfapropos", "A propos");

    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);

    auto* product = new QLabel(ProductName, panel);
    product->setObjectName("ProductName");
    QFont big = product->font();
    // 1.8 times the inherited size: 9 pt becomes 16.2 pt.
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    product->setFont(big);

    auto* version = new QLabel(ProductVersion, panel);
    version->setObjectName("Version");

    auto* comments = new QLabel(QString::fromUtf8("Gestion des offres de remboursement,\n"
                                                  "des achats et des remboursements reçus."),
                                panel);
    comments->setObjectName("Comments");

    auto* inPanel = new QVBoxLayout(panel);
    inPanel->addWidget(product);
    auto* versionRow = new QHBoxLayout;
    versionRow->addWidget(new QLabel("Version", panel));
    versionRow->addWidget(version);
    versionRow->addStretch();
    inPanel->addLayout(versionRow);
    inPanel->addSpacing(12);
    inPanel->addWidget(comments);
    inPanel->addSpacing(12);
    auto* folderCaption = new QLabel(QString::fromUtf8("Dossier des données :"), panel);
    dataFolder_ = new QLabel(panel);
    dataFolder_->setObjectName("labdossier");
    dataFolder_->setWordWrap(true);
    // Selectable by mouse and keyboard, so the folder path can be copied.
    dataFolder_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    folderCaption->setBuddy(dataFolder_);
    inPanel->addWidget(folderCaption);
    inPanel->addWidget(dataFolder_);
    inPanel->addStretch();

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    ui::panelAboveButtons(this, panel, {ok});

    // Fixed at 420 by 280 pixels; a long folder wraps inside the panel instead of widening the
    // dialog.
    setFixedSize(420, 280);
}

void Tfapropos::setDataFolder(const QString& folder) {
    // Shown with the platform's separators, for example backslashes on Windows.
    dataFolder_->setText(QDir::toNativeSeparators(folder));
    dataFolder_->setAccessibleName(QString::fromUtf8("Dossier des données"));
}

} // namespace app
