/*
 * Sends one offer by e-mail and runs the dialog that asks for the recipient. sendOfferMail builds
 * the message and stops before any network use when net::mailRefusal objects. Otherwise it runs
 * the mail job on a net::Background worker and turns a failure into a French sentence followed by
 * the server's reply. Tfmailoffre fills its labels from the offer its opener set, but only on
 * shows the program asks for. It checks the settings, calls sendOfferMail and keeps the remembered
 * recipient list in the database in step.
 */
#include "output/tfmailoffre.h"

#include "net/background.h"
#include "output/statements.h"
#include "store/database.h"
#include "ui/builders.h"
#include "ui/prompts.h"
#include "ui/spoken.h"
#include "ui/valuelists.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace output {

namespace {

const char* const RefusalCaption = "Operation Impossible";

// What failed, in one sentence, before the server's own words.
QString failureSentence(const net::Result& r, const MailSettings& settings,
                        const net::MailMessage& message) {
    using net::MailFailure;
    // Each failure kind names the step the server refused. None and Other fall through to the
    // generic interrupted-exchange sentence after the switch.
    switch (r.mailFailure) {
    case MailFailure::Unreachable:
        return QString::fromUtf8("Le serveur d'envoi %1 (port %2) n'a pas pu être joint : "
                                 "vérifiez le serveur smtp et le port (onglet parametres) et la "
                                 "connexion à internet.")
            .arg(settings.server)
            .arg(settings.port);
    case MailFailure::Greeting:
        return QString::fromUtf8("Le serveur d'envoi %1 a refusé la connexion.")
            .arg(settings.server);
    case MailFailure::Login:
        return QString::fromUtf8("Le serveur d'envoi a refusé l'identification (nom "
                                 "d'utilisateur ou mot de passe).");
    case MailFailure::Sender:
        return QString::fromUtf8("Le serveur d'envoi a refusé l'adresse de l'expéditeur « %1 » "
                                 "(onglet parametres).")
            .arg(message.from);
    case MailFailure::Recipient:
        return QString::fromUtf8("Le serveur d'envoi a refusé le destinataire « %1 ».")
            .arg(message.to);
    case MailFailure::Message:
        return QString::fromUtf8("Le serveur d'envoi a refusé le message.");
    case MailFailure::None:
    case MailFailure::Other:
        break;
    }
    return QString::fromUtf8("L'échange avec le serveur d'envoi %1 a été interrompu.")
        .arg(settings.server);
}

} // namespace

SendOutcome sendOfferMail(const ui::Services& services, const MailSettings& settings, qint64 offer,
                          const QString& recipient) {
    const net::MailMessage message = offerMailMessage(services.db, offer, recipient, settings);
    const QString refusal = net::mailRefusal(message);
    // A refused message is reported under the same caption as the dialog's own checks, and nothing
    // is sent.
    if (!refusal.isEmpty()) {
        services.prompts.error(RefusalCaption, refusal);
        return SendOutcome::Refused;
    }
    // The wait cursor covers only the exchange. It is restored before any prompt, so the error box
    // shows the normal cursor.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    net::Background worker;
    const net::Result result = worker.run(net::mailJob({settings.server, settings.port}, message));
    QGuiApplication::restoreOverrideCursor();
    if (result.ok()) return SendOutcome::Sent;
    // The server's reply is preferred as the detail, and the client's error text stands in when
    // the server sent none. Example: an unreachable host gives the sentence with server and port,
    // then " Le message n'a pas été envoyé.", a blank line and the client's error.
    const QString detail = result.serverReply.isEmpty()
                               ? result.error
                               : QString::fromUtf8("Réponse du serveur : ") + result.serverReply;
    services.prompts.error("Erreur", failureSentence(result, settings, message) +
                                         QString::fromUtf8(" Le message n'a pas été envoyé.\n\n") +
                                         detail);
    return SendOutcome::Failed;
}

namespace {

// What a screen reader says for the controls of the window.
const ui::Spoken spokenNames[] = {
    {"eemail", "Email"},
    {"bsupemail", "Supprimer l'adresse email"},
};

} // namespace

Tfmailoffre::Tfmailoffre(const ui::Services& services, QWidget* parent)
    : QDialog(parent), services_(services) {
    ui::modalWindow(this, "Tfmailoffre", "Envoi Offre par email");
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    brand_ = new QLabel(panel);
    brand_->setObjectName("laboffre");
    product_ = new QLabel(panel);
    product_->setObjectName("labproduit");
    recipient_ = new QComboBox(panel);
    recipient_->setObjectName("eemail");
    // NoInsert means Enter never adds the typed address to the list. Addresses join it only
    // through rememberValue after a send attempt.
    recipient_->setEditable(true);
    recipient_->setInsertPolicy(QComboBox::NoInsert);
    recipient_->lineEdit()->setMaxLength(50);
    auto* forget =
        ui::button(panel, "bsupemail", "S", "Supprimer l'adresse email affichée de la liste");
    // Not auto-default, so Enter in the address box reaches the default send button rather than
    // removing the address.
    forget->setAutoDefault(false);
    // Wide enough for two W glyphs plus 12 pixels, whatever the font.
    forget->setFixedWidth(forget->fontMetrics().horizontalAdvance("WW") + 12);
    connect(forget, &QPushButton::clicked, this, &Tfmailoffre::bsupemailClick);

    auto* grid = new QGridLayout(panel);
    grid->addWidget(new QLabel("Marque", panel), 0, 0);
    grid->addWidget(brand_, 0, 1, 1, 2);
    grid->addWidget(new QLabel("Produit", panel), 1, 0);
    grid->addWidget(product_, 1, 1, 1, 2);
    grid->addWidget(new QLabel("Email ", panel), 2, 0);
    grid->addWidget(recipient_, 2, 1);
    grid->addWidget(forget, 2, 2);
    grid->setColumnStretch(1, 1);

    auto* send = ui::button(this, "SOK", "Envoyer",
                            QString::fromUtf8("Envoyer un email à "
                                              "l'adresse indiquée"));
    send->setDefault(true);
    auto* back = ui::button(this, "sretour", "Retour", "Retour");
    back->setAutoDefault(false);
    connect(send, &QPushButton::clicked, this, &Tfmailoffre::SOKClick);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    ui::panelAboveButtons(this, panel, {send, back});
    resize(420, 170);
    ui::nameControls(this, spokenNames);
}

void Tfmailoffre::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimized window. They
    // skip FormShow and keep what the user typed.
    if (!event->spontaneous()) FormShow();
}

void Tfmailoffre::FormShow() {
    // Everything is cleared before the read, so a new show starts with no address. The previous
    // offer's brand and product never linger when the read fails or finds no row.
    recipient_->setEditText({});
    ui::loadValueList(services_.db, recipient_, store::ValueList::Recipients);
    brand_->clear();
    product_->clear();
    try {
        auto rs = services_.db.select(offerHeadingStatement(offer_));
        if (!rs.isEmpty()) {
            brand_->setText(store::fieldText(rs, "o_marque"));
            product_->setText(store::fieldText(rs, "o_produit"));
        }
    } catch (const std::exception& e) {
        // A failed read only leaves the labels empty; the dialog still opens and can send.
        qCWarning(store::lcStore) << "offer" << offer_ << "not read for the e-mail:" << e.what();
    }
    recipient_->setFocus();
}

void Tfmailoffre::SOKClick() {
    // Each failing check replaces the one before: the last one is told.
    QString message;
    const QString recipient = recipient_->currentText();
    if (recipient.isEmpty()) message = "l'adresse email du destinataire n'est pas correcte";
    if (settings_.server.isEmpty())
        message = QString::fromUtf8("Le serveur smtp n'est pas renseigné : onglet parametres");
    // Port 0 counts as not set. Example: with an empty address and port 0, only the port message
    // is shown.
    if (settings_.port == 0)
        message =
            QString::fromUtf8("Le port de communication n'est pas renseigné: onglet parametres ");
    if (!message.isEmpty()) {
        services_.prompts.error(RefusalCaption, message);
        return;
    }
    // A second click while the server answers would send twice.
    setEnabled(false);
    const SendOutcome outcome = sendOfferMail(services_, settings_, offer_, recipient);
    setEnabled(true);
    // A refusal returns here, before the recipient list is touched.
    if (outcome == SendOutcome::Refused) return;
    // Remembered whether or not the server took the message, so it can be sent again.
    if (const auto remembered =
            store::rememberValue(services_.db, store::ValueList::Recipients, recipient);
        !remembered)
        ui::refusedChange(services_.prompts,
                          QString::fromUtf8("L'adresse n'a pas pu être ajoutée à la liste des "
                                            "destinataires."),
                          remembered.error());
    // Only a sent message is announced, since a failure was already reported inside sendOfferMail.
    if (outcome == SendOutcome::Sent)
        services_.prompts.information(QString::fromUtf8("Operation terminée"),
                                      QString::fromUtf8("L'opération est terminée"));
}

void Tfmailoffre::bsupemailClick() {
    if (const auto forgotten = store::forgetValue(services_.db, store::ValueList::Recipients,
                                                  recipient_->currentText());
        !forgotten)
        ui::refusedChange(services_.prompts,
                          QString::fromUtf8("L'adresse n'a pas pu être retirée de la liste des "
                                            "destinataires."),
                          forgotten.error());
    // The box is cleared and the list reloaded whether or not the removal succeeded, so the list
    // shows what the database now holds.
    recipient_->setEditText({});
    ui::loadValueList(services_.db, recipient_, store::ValueList::Recipients);
}

} // namespace output
