#include "app/settingspage.h"

#include "store/helpers.h"
#include "ui/builders.h"
#include "ui/entryedits.h"
#include "ui/prompts.h"
#include "ui/spoken.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace app {

namespace {

QString generalNumber(double v) {
    return QLocale().toString(v, 'g', 15);
}

// A box holding a number sets the value; anything else leaves it as it was.
void takeNumber(const QString& text, double& value) {
    if (store::isNumber(text)) value = QLocale().toDouble(text);
}

} // namespace

namespace {

// What a screen reader says for the controls of the page.
const ui::Spoken spokenNames[] = {
    {"texEnvposX", "Position X de l'enveloppe, en cm"},
    {"texEnvposy", "Position Y de l'enveloppe, en cm"},
    {"texprixtimbre", "Prix du Timbre"},
    {"texserveursmtp", "Serveur smtp"},
    {"texemailexpediteur", "Email Expediteur"},
    {"texNomexpediteur", "Nom Expediteur"},
    {"Texsmtpport", "Port smtp"},
};

} // namespace

SettingsPage::SettingsPage(ui::Prompts& prompts, QWidget* parent)
    : QWidget(parent), prompts_(prompts) {
    // Envelope printing: position and orientation.
    auto* envelope = new QGroupBox("Impression enveloppe", this);
    envelope->setObjectName("grenveloppe");
    texEnvposX_ = ui::lineEdit(envelope, "texEnvposX", 10);
    texEnvposy_ = ui::lineEdit(envelope, "texEnvposy", 10);
    auto [orientation, horizontal, vertical] =
        ui::radioPair(envelope, "Orientation", "raiorhor", "Horizontale", "raiorvert", "Verticale");
    orientation->setObjectName("grorientation");
    raiorhor_ = horizontal;
    raiorvert_ = vertical;
    auto* envelopeGrid = new QGridLayout(envelope);
    envelopeGrid->addWidget(new QLabel("Pos. X", envelope), 0, 0);
    envelopeGrid->addWidget(texEnvposX_, 0, 1);
    envelopeGrid->addWidget(new QLabel("cm", envelope), 0, 2);
    envelopeGrid->addWidget(new QLabel("Pos. Y", envelope), 1, 0);
    envelopeGrid->addWidget(texEnvposy_, 1, 1);
    envelopeGrid->addWidget(new QLabel("cm", envelope), 1, 2);
    envelopeGrid->addWidget(orientation, 0, 3, 2, 1);
    envelopeGrid->setColumnStretch(4, 1);

    // Backup offered when quitting.
    auto* backup = new QGroupBox("Proposer de sauvegarder en Quittant", this);
    backup->setObjectName("grsauvegardesortie");
    chtopdemandesauvegardesortie_ = new QCheckBox("Proposer de faire une sauvegarde", backup);
    chtopdemandesauvegardesortie_->setObjectName("chtopdemandesauvegardesortie");
    auto* backupRows = new QVBoxLayout(backup);
    backupRows->addWidget(new QLabel("A chaque sortie du logiciel ,", backup));
    backupRows->addWidget(chtopdemandesauvegardesortie_);

    // Stamp price; only "." is turned into the decimal separator here.
    auto* stamp = new QGroupBox("Timbre d'envoi ", this);
    stamp->setObjectName("grtimbre");
    texprixtimbre_ = new ui::AmountEdit(stamp, ui::AmountEdit::Keys::DotOnly);
    texprixtimbre_->setObjectName("texprixtimbre");
    texprixtimbre_->setMaxLength(6);
    texprixtimbre_->setToolTip("Saisissez ici le prix du timbre");
    auto* stampRow = new QHBoxLayout(stamp);
    stampRow->addWidget(new QLabel("Prix du Timbre", stamp));
    stampRow->addWidget(texprixtimbre_);
    stampRow->addStretch();

    // E-mail sending.
    auto* mail = new QGroupBox("Parametres Emails", this);
    mail->setObjectName("gremail");
    texserveursmtp_ = ui::lineEdit(mail, "texserveursmtp", 50);
    texemailexpediteur_ = ui::lineEdit(mail, "texemailexpediteur", 75);
    texNomexpediteur_ = ui::lineEdit(mail, "texNomexpediteur", 50);
    Texsmtpport_ = ui::lineEdit(mail, "Texsmtpport", 10);
    Texsmtpport_->installEventFilter(this);
    for (QLineEdit* number :
         {texEnvposX_, texEnvposy_, static_cast<QLineEdit*>(texprixtimbre_), Texsmtpport_})
        number->setMaximumWidth(90);
    auto* mailGrid = new QGridLayout(mail);
    mailGrid->addWidget(new QLabel("Serveur smtp  ", mail), 0, 0);
    mailGrid->addWidget(texserveursmtp_, 0, 1, 1, 2);
    mailGrid->addWidget(new QLabel("Email Expediteur", mail), 1, 0);
    mailGrid->addWidget(texemailexpediteur_, 1, 1, 1, 2);
    mailGrid->addWidget(new QLabel("Nom Expediteur", mail), 2, 0);
    mailGrid->addWidget(texNomexpediteur_, 2, 1, 1, 2);
    mailGrid->addWidget(new QLabel("Port", mail), 3, 0);
    mailGrid->addWidget(Texsmtpport_, 3, 1);
    mailGrid->addWidget(new QLabel("(25 generalement)", mail), 3, 2);
    mailGrid->setColumnStretch(2, 1);

    auto* reminder =
        new QLabel("Pour valider vos modifications, n'oubliez pas de cliquez sur le bouton "
                   "\"APPLIQUER LES MODIFICATIONS\"",
                   this);
    reminder->setObjectName("labrappelappliquer");
    reminder->setStyleSheet("color: red;");
    reminder->setWordWrap(true);

    Sappliquemodifpara_ = ui::button(this, "Sappliquemodifpara", "Appliquer les &modifications");
    connect(Sappliquemodifpara_, &QPushButton::clicked, this, &SettingsPage::applyRequested);

    auto* grid = new QGridLayout(this);
    grid->addWidget(envelope, 0, 0);
    grid->addWidget(mail, 0, 1, 2, 1);
    grid->addWidget(stamp, 1, 0);
    grid->addWidget(backup, 2, 0);
    grid->addWidget(reminder, 3, 0, 1, 2);
    auto* applyRow = new QHBoxLayout;
    applyRow->addStretch();
    applyRow->addWidget(Sappliquemodifpara_);
    applyRow->addStretch();
    grid->addLayout(applyRow, 4, 0, 1, 2);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    ui::nameControls(this, spokenNames);
}

void SettingsPage::showSettings(const Settings& settings, double stampPrice) {
    texprixtimbre_->setText(generalNumber(stampPrice));
    texEnvposX_->setText(generalNumber(settings.envelopeX));
    texEnvposy_->setText(generalNumber(settings.envelopeY));
    raiorvert_->setChecked(settings.isVertical());
    raiorhor_->setChecked(!settings.isVertical());
    chtopdemandesauvegardesortie_->setChecked(settings.askBackupOnExit);
    texserveursmtp_->setText(settings.smtpServer);
    texemailexpediteur_->setText(settings.senderAddress);
    texNomexpediteur_->setText(settings.senderName);
    Texsmtpport_->setText(QString::number(settings.smtpPort));
}

bool SettingsPage::applySettings(Settings& settings, double& stampPrice) const {
    // The stamp price goes into every expected refund: one that is no plain
    // amount is said, and nothing is applied.
    if (const QString refusal = texprixtimbre_->refusal(QString::fromUtf8("Le prix du timbre"));
        !refusal.isEmpty()) {
        prompts_.warning(QString::fromUtf8("Opération Impossible"), refusal);
        return false;
    }
    stampPrice = double(texprixtimbre_->amount().cents) / 100.0;
    takeNumber(texEnvposX_->text(), settings.envelopeX);
    settings.orientation = raiorhor_->isChecked() ? Settings::Horizontal : Settings::Vertical;
    takeNumber(texEnvposy_->text(), settings.envelopeY);
    settings.askBackupOnExit = chtopdemandesauvegardesortie_->isChecked();
    settings.smtpServer = texserveursmtp_->text().left(Settings::SmtpServerCapacity);
    settings.senderAddress = texemailexpediteur_->text().left(Settings::SenderAddressCapacity);
    settings.senderName = texNomexpediteur_->text().left(Settings::SenderNameCapacity);
    if (store::isInteger(Texsmtpport_->text()))
        settings.smtpPort = Texsmtpport_->text().trimmed().toInt();
    return true;
}

bool SettingsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Texsmtpport_ && event->type() == QEvent::FocusOut) {
        // Leaving the window is not leaving the box.
        auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            TexsmtpportExit();
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsPage::TexsmtpportExit() {
    if (store::isInteger(Texsmtpport_->text())) return;
    Texsmtpport_->setText("25");
    prompts_.warning("Erreur", QString::fromUtf8("Le port ne peut etre qu'une valeur numérique"));
}

} // namespace app
