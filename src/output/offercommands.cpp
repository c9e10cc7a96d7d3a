/*
 * Connects the offers page's export, e-mail, print and envelope requests to handlers that pass
 * them on to output functions or dialogs through the shared services. The object is a QObject
 * child of the page, so the page deletes it. Both dialogs are created here and given dialogParent,
 * or the page when dialogParent is null. The print dialog gets a callback that reads the page's
 * condition and order each time it is called, not once at construction. Envelope and bank-detail
 * printing report only a NothingToPrint outcome to the user.
 */
#include "output/offercommands.h"

#include "offers/offerspage.h"
#include "output/export.h"
#include "output/tfmailoffre.h"
#include "output/tfpimpoffre.h"
#include "ui/prompts.h"

namespace output {

OfferCommands::OfferCommands(const ui::Services& services, offers::OffersPage* page,
                             QWidget* dialogParent)
    : QObject(page), services_(services), page_(page),
      mailWindow_(new Tfmailoffre(services, dialogParent ? dialogParent : page)),
      printWindow_(new Tfpimpoffre(services, dialogParent ? dialogParent : page)) {
    connect(page, &offers::OffersPage::exportRequested, this, &OfferCommands::exportOffers);
    connect(page, &offers::OffersPage::mailRequested, this, &OfferCommands::mailOffer);
    connect(page, &offers::OffersPage::printRequested, this, &OfferCommands::printOffers);
    connect(page, &offers::OffersPage::envelopeRequested, this, &OfferCommands::printEnvelope);
    // The lists print the offers of the page's criteria, as they stand, in its order.
    printWindow_->setSelection([page] {
        return OfferSelection{page->offerCondition(), page->offerOrder()};
    });
}

void OfferCommands::printOffers() {
    printWindow_->exec();
}

// Any outcome other than NothingToPrint shows nothing here.
void OfferCommands::tell(PrintOutcome outcome, const QString& nothing) {
    if (outcome == PrintOutcome::NothingToPrint)
        services_.prompts.information("Impression", nothing);
}

void OfferCommands::printEnvelope(qint64 offer) {
    tell(output::printEnvelope(services_.db, offer, envelope_, services_.printTarget,
                               services_.prompts),
         QString::fromUtf8("Cette offre n'a pas d'adresse : il n'y a rien à imprimer."));
}

void OfferCommands::printBankDetails(qint64 account, const QString& report) {
    tell(output::printBankDetails(services_.db, report, account, services_.printTarget,
                                  services_.prompts),
         QString::fromUtf8("Ce compte n'existe plus : il n'y a rien à imprimer."));
}

void OfferCommands::setMailSettings(const MailSettings& settings) {
    mailWindow_->setMailSettings(settings);
}

void OfferCommands::exportOffers() {
    output::exportOffers(services_, *page_);
}

void OfferCommands::mailOffer(qint64 offer) {
    // A zero or negative offer id opens no dialog.
    if (offer <= 0) return;
    mailWindow_->setOffer(offer);
    mailWindow_->exec();
}

} // namespace output
