#pragma once
// The offers page's output commands, for the main window to create once: the
// export and the e-mail dialog, answering the page's (and its offer window's)
// requests. The offers page knows nothing of them.

#include "output/documents.h"
#include "output/mailmessage.h"
#include "ui/services.h"

#include <QObject>

namespace offers {
class OffersPage;
}

namespace output {

class Tfmailoffre;
class Tfpimpoffre;

class OfferCommands : public QObject {
    Q_OBJECT
public:
    // The e-mail dialog is a child of `dialogParent`.
    OfferCommands(const ui::Services& services, offers::OffersPage* page, QWidget* dialogParent);

    Tfmailoffre* mailWindow() const { return mailWindow_; }
    // The server, port and sender of the settings record, as they stand now.
    void setMailSettings(const MailSettings& settings);

    Tfpimpoffre* printWindow() const { return printWindow_; }
    // Where the address goes on an envelope, from the settings record.
    void setEnvelopeSettings(const EnvelopeSettings& settings) { envelope_ = settings; }

    void exportOffers();
    void mailOffer(qint64 offer);
    void printOffers();
    void printEnvelope(qint64 offer);
    // "etatrib" or "etatpage" of an account.
    void printBankDetails(qint64 account, const QString& report);

private:
    // What the user is told of a document that printed nothing.
    void tell(PrintOutcome outcome, const QString& nothing);

    const ui::Services& services_;
    offers::OffersPage* page_;
    Tfmailoffre* mailWindow_;
    Tfpimpoffre* printWindow_;
    EnvelopeSettings envelope_;
};

} // namespace output
