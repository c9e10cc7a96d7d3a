#pragma once
// "Envoi Offre par email": sends one offer to an address typed or picked from
// the remembered recipients. The opener sets the offer, then shows it modally.

#include "output/mailmessage.h"
#include "ui/services.h"

#include <QDialog>

class QComboBox;
class QLabel;

namespace output {

// How a sending ended.
enum class SendOutcome {
    Sent,
    Refused, // a line break, or an address outside ASCII: nothing was sent
    Failed,  // the server or the network said no
};

// Builds the message of `offer` for `recipient` and submits it to the server
// of the settings off the window thread, the window's events flowing
// meanwhile. A refusal or a failure is shown before returning: a failure as
// a French sentence saying what failed, then the server's own reply (or the
// client's words when the server gave none).
SendOutcome sendOfferMail(const ui::Services& services, const MailSettings& settings, qint64 offer,
                          const QString& recipient);

class Tfmailoffre : public QDialog {
    Q_OBJECT
public:
    explicit Tfmailoffre(const ui::Services& services, QWidget* parent = nullptr);

    void setOffer(qint64 offer) { offer_ = offer; }
    qint64 offer() const { return offer_; }
    void setMailSettings(const MailSettings& settings) { settings_ = settings; }
    const MailSettings& mailSettings() const { return settings_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void SOKClick();
    void bsupemailClick();

    const ui::Services& services_;
    qint64 offer_ = 0;
    MailSettings settings_;
    QLabel* brand_;
    QLabel* product_;
    QComboBox* recipient_;
};

} // namespace output
