/*
 * Builds the general settings sub-page from group boxes of line edits, radio buttons, a check box,
 * a spin box and a text box, and moves values between them and the caller's records. showSettings
 * and showFollowUp fill the controls. Clicking the apply button only emits applyRequested; the
 * owner then calls applySettings and followUp to read the controls back. applySettings checks the
 * stamp price before it writes anything into the record. The page also filters the SMTP port box's
 * events: when the box is left without an integer, it puts a default back and warns.
 */
#include "app/settingspage.h"

#include "store/money.h"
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
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace app {

namespace {

// Formats with up to 15 significant digits in the default locale, so trailing zeros vanish and, in
// a locale with a decimal comma, 10.5 shows as "10,5".
QString generalNumber(double v) {
    return QLocale().toString(v, 'g', 15);
}

// A box holding a number sets the value; anything else leaves it as it was.
void takeNumber(const QString& text, double& value) {
    // Parsed with the default locale, the same one generalNumber writes with, so a value shown and
    // applied unchanged reads back as the number it was.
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

// The keys of spokenNames are the object names given to the boxes here, so a renamed box needs its
// entry renamed too for nameControls to find it.
SettingsPage::SettingsPage(ui::Prompts& prompts, QWidget* parent)
    : QWidget(parent), prompts_(prompts) {
    // Envelope printing: position and orientation.
    auto* envelope = new QGroupBox("Impression enveloppe", this);
    envelope->setObjectName("grenveloppe");
    envelopeX_ = ui::lineEdit(envelope, "texEnvposX", 10);
    envelopeY_ = ui::lineEdit(envelope, "texEnvposy", 10);
    // radioPair hands back the group box and its two buttons; only the buttons are kept, for
    // showSettings and applySettings.
    auto [orientation, horizontal, vertical] =
        ui::radioPair(envelope, "Orientation", "raiorhor", "Horizontale", "raiorvert", "Verticale");
    orientation->setObjectName("grorientation");
    horizontal_ = horizontal;
    vertical_ = vertical;
    auto* envelopeGrid = new QGridLayout(envelope);
    envelopeGrid->addWidget(new QLabel("Pos. X", envelope), 0, 0);
    envelopeGrid->addWidget(envelopeX_, 0, 1);
    envelopeGrid->addWidget(new QLabel("cm", envelope), 0, 2);
    envelopeGrid->addWidget(new QLabel("Pos. Y", envelope), 1, 0);
    envelopeGrid->addWidget(envelopeY_, 1, 1);
    envelopeGrid->addWidget(new QLabel("cm", envelope), 1, 2);
    // The orientation box spans both rows in column 3, and the stretch in column 4 keeps the
    // fields packed to the left.
    envelopeGrid->addWidget(orientation, 0, 3, 2, 1);
    envelopeGrid->setColumnStretch(4, 1);

    // Backup offered when quitting.
    auto* backup = new QGroupBox("Proposer de sauvegarder en Quittant", this);
    backup->setObjectName("grsauvegardesortie");
    askBackupOnExit_ = new QCheckBox("Proposer de faire une sauvegarde", backup);
    askBackupOnExit_->setObjectName("chtopdemandesauvegardesortie");
    auto* backupRows = new QVBoxLayout(backup);
    backupRows->addWidget(new QLabel("A chaque sortie du logiciel ,", backup));
    backupRows->addWidget(askBackupOnExit_);

    // Stamp price; only "." is turned into the decimal separator here.
    auto* stamp = new QGroupBox("Timbre d'envoi ", this);
    stamp->setObjectName("grtimbre");
    stampPrice_ = new ui::AmountEdit(stamp, ui::AmountEdit::Keys::DotOnly);
    stampPrice_->setObjectName("texprixtimbre");
    // Six characters leave room for a price such as "999,99".
    stampPrice_->setMaxLength(6);
    stampPrice_->setToolTip("Saisissez ici le prix du timbre");
    auto* stampRow = new QHBoxLayout(stamp);
    stampRow->addWidget(new QLabel("Prix du Timbre", stamp));
    stampRow->addWidget(stampPrice_);
    stampRow->addStretch();

    // E-mail sending.
    auto* mail = new QGroupBox("Parametres Emails", this);
    mail->setObjectName("gremail");
    smtpServer_ = ui::lineEdit(mail, "texserveursmtp", 50);
    senderAddress_ = ui::lineEdit(mail, "texemailexpediteur", 75);
    senderName_ = ui::lineEdit(mail, "texNomexpediteur", 50);
    smtpPort_ = ui::lineEdit(mail, "Texsmtpport", 10);
    // Routes the port box's events through eventFilter, which is how leaving the box triggers
    // smtpPortLeft.
    smtpPort_->installEventFilter(this);
    // The cast gives the initializer list a single element type; the four number boxes are then
    // capped at 90 pixels wide.
    for (QLineEdit* number :
         {envelopeX_, envelopeY_, static_cast<QLineEdit*>(stampPrice_), smtpPort_})
        number->setMaximumWidth(90);
    auto* mailGrid = new QGridLayout(mail);
    mailGrid->addWidget(new QLabel("Serveur smtp  ", mail), 0, 0);
    // The text fields span columns 1 and 2, while the port takes only column 1 so its hint sits
    // beside it.
    mailGrid->addWidget(smtpServer_, 0, 1, 1, 2);
    mailGrid->addWidget(new QLabel("Email Expediteur", mail), 1, 0);
    mailGrid->addWidget(senderAddress_, 1, 1, 1, 2);
    mailGrid->addWidget(new QLabel("Nom Expediteur", mail), 2, 0);
    mailGrid->addWidget(senderName_, 2, 1, 1, 2);
    mailGrid->addWidget(new QLabel("Port", mail), 3, 0);
    mailGrid->addWidget(smtpPort_, 3, 1);
    mailGrid->addWidget(new QLabel("(25 generalement)", mail), 3, 2);
    mailGrid->setColumnStretch(2, 1);

    // The refund follow-up: the delay after which a refund is late, and the
    // polite text of the reminder letter.
    auto* followUp = new QGroupBox("Suivi des remboursements", this);
    followUp->setObjectName("grsuivi");
    // The spin box's range comes from FollowUpSettings, so the delay that followUp reads back
    // always lies within those bounds.
    refundDelay_ = new QSpinBox(followUp);
    refundDelay_->setObjectName("texdelairemb");
    refundDelay_->setRange(followup::FollowUpSettings::MinimumDelayWeeks,
                           followup::FollowUpSettings::MaximumDelayWeeks);
    refundDelay_->setSuffix(" semaines");
    refundDelay_->setAccessibleName(QString::fromUtf8("Délai de remboursement attendu"));
    refundDelay_->setToolTip(QString::fromUtf8("Au-delà de ce délai après l'achat, un "
                                               "remboursement non reçu est en retard"));
    reminderText_ = new QPlainTextEdit(followUp);
    reminderText_->setObjectName("texlettrerelance");
    reminderText_->setAccessibleName("Texte de la lettre de relance");
    reminderText_->setToolTip(QString::fromUtf8("Le texte de la lettre de relance aux "
                                                "gestionnaires ; laissé vide, le texte "
                                                "d'origine est repris"));
    // Tab moves to the next control instead of typing a tab into the letter.
    reminderText_->setTabChangesFocus(true);
    // A few lines show; the box scrolls for the rest, so the page keeps the
    // window's design size.
    reminderText_->setMinimumHeight(40);
    auto* followUpGrid = new QGridLayout(followUp);
    auto* delayLabel = new QLabel(QString::fromUtf8("Délai attendu"), followUp);
    delayLabel->setBuddy(refundDelay_);
    followUpGrid->addWidget(delayLabel, 0, 0);
    followUpGrid->addWidget(refundDelay_, 0, 1);
    auto* letterLabel = new QLabel("Lettre de relance :", followUp);
    letterLabel->setBuddy(reminderText_);
    followUpGrid->addWidget(letterLabel, 0, 2);
    followUpGrid->addWidget(reminderText_, 1, 0, 1, 4);
    followUpGrid->setColumnStretch(3, 1);

    auto* reminder =
        new QLabel("Pour valider vos modifications, n'oubliez pas de cliquez sur le bouton "
                   "\"APPLIQUER LES MODIFICATIONS\"",
                   this);
    reminder->setObjectName("labrappelappliquer");
    reminder->setStyleSheet("color: red;");
    reminder->setWordWrap(true);

    apply_ = ui::button(this, "Sappliquemodifpara", "Appliquer les &modifications");
    // Applying is left to the owner, which calls applySettings and followUp in answer to this
    // signal.
    connect(apply_, &QPushButton::clicked, this, &SettingsPage::applyRequested);

    // The envelope, stamp and backup boxes stack in column 0, and e-mail spans rows 0 and 1 of
    // column 1. The stretch on row 5 takes the spare height, so the boxes stay at the top.
    auto* grid = new QGridLayout(this);
    grid->addWidget(envelope, 0, 0);
    grid->addWidget(mail, 0, 1, 2, 1);
    grid->addWidget(stamp, 1, 0);
    grid->addWidget(backup, 2, 0);
    grid->addWidget(followUp, 2, 1);
    grid->addWidget(reminder, 3, 0, 1, 2);
    auto* applyRow = new QHBoxLayout;
    applyRow->addStretch();
    applyRow->addWidget(apply_);
    applyRow->addStretch();
    grid->addLayout(applyRow, 4, 0, 1, 2);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    ui::nameControls(this, spokenNames);
}

void SettingsPage::showSettings(const Settings& settings, double stampPrice) {
    // The stamp price comes separately from the record, because the owner keeps a working copy of
    // it.
    stampPrice_->setText(generalNumber(stampPrice));
    envelopeX_->setText(generalNumber(settings.envelopeX));
    envelopeY_->setText(generalNumber(settings.envelopeY));
    // Both buttons are set explicitly, so the shown state never depends on what the buttons held
    // before.
    vertical_->setChecked(settings.isVertical());
    horizontal_->setChecked(!settings.isVertical());
    askBackupOnExit_->setChecked(settings.askBackupOnExit);
    smtpServer_->setText(settings.smtpServer);
    senderAddress_->setText(settings.senderAddress);
    senderName_->setText(settings.senderName);
    smtpPort_->setText(QString::number(settings.smtpPort));
}

bool SettingsPage::applySettings(Settings& settings, double& stampPrice) const {
    // The stamp price goes into every expected refund: one that is no plain
    // amount is said, and nothing is applied.
    if (const QString refusal = stampPrice_->refusal(QString::fromUtf8("Le prix du timbre"));
        !refusal.isEmpty()) {
        prompts_.warning(QString::fromUtf8("Opération Impossible"), refusal);
        return false;
    }
    // The amount is held in cents: 150 cents becomes 1.5.
    stampPrice = double(stampPrice_->amount().cents) / 100.0;
    // A box that is not a number keeps the record's previous value. Orientation is read from the
    // horizontal button alone, so Vertical is stored whenever that button is unchecked.
    takeNumber(envelopeX_->text(), settings.envelopeX);
    settings.orientation = horizontal_->isChecked() ? Settings::Horizontal : Settings::Vertical;
    takeNumber(envelopeY_->text(), settings.envelopeY);
    settings.askBackupOnExit = askBackupOnExit_->isChecked();
    // Text longer than the record's field is cut silently to that field's capacity.
    settings.smtpServer = smtpServer_->text().left(Settings::SmtpServerCapacity);
    settings.senderAddress = senderAddress_->text().left(Settings::SenderAddressCapacity);
    settings.senderName = senderName_->text().left(Settings::SenderNameCapacity);
    // A port that is not an integer leaves the stored port unchanged; the text is trimmed before
    // conversion.
    if (store::isInteger(smtpPort_->text()))
        settings.smtpPort = smtpPort_->text().trimmed().toInt();
    // True even when some boxes were skipped; only the stamp price can refuse the whole apply.
    return true;
}

void SettingsPage::showFollowUp(const followup::FollowUpSettings& settings) {
    // QSpinBox clamps a delay outside its range to the nearest bound.
    refundDelay_->setValue(settings.delayWeeks);
    reminderText_->setPlainText(settings.letterText);
}

followup::FollowUpSettings SettingsPage::followUp() const {
    followup::FollowUpSettings settings;
    settings.delayWeeks = refundDelay_->value();
    const QString letter = reminderText_->toPlainText();
    // A blank or whitespace-only letter keeps the default-constructed letterText, as the tooltip
    // promises.
    if (!letter.trimmed().isEmpty()) settings.letterText = letter;
    return settings;
}

bool SettingsPage::eventFilter(QObject* watched, QEvent* event) {
    // Tab, a click elsewhere or a shortcut triggers the check; switching windows or opening a
    // popup does not.
    if (watched == smtpPort_ && event->type() == QEvent::FocusOut) {
        // Leaving the window is not leaving the box.
        auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) smtpPortLeft();
    }
    // The filter never consumes the event, so the box still handles its own focus-out.
    return QWidget::eventFilter(watched, event);
}

void SettingsPage::smtpPortLeft() {
    // The port text is reset to "25" before the warning, so the box never stays holding something
    // that is not a number.
    if (store::isInteger(smtpPort_->text())) return;
    smtpPort_->setText("25");
    prompts_.warning("Erreur", QString::fromUtf8("Le port ne peut etre qu'une valeur numérique"));
}

} // namespace app
