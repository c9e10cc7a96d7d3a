#include "output/offercommands.h"

#include "offers/offerspage.h"
#include "output/export.h"
#include "output/tfmailoffre.h"

namespace output {

OfferCommands::OfferCommands(const ui::Services& services, offers::OffersPage* page,
                             QWidget* dialogParent)
    : QObject(page), services_(services), page_(page),
      mailWindow_(new Tfmailoffre(services, dialogParent ? dialogParent : page)) {
    connect(page, &offers::OffersPage::exportRequested, this, &OfferCommands::exportOffers);
    connect(page, &offers::OffersPage::mailRequested, this, &OfferCommands::mailOffer);
}

void OfferCommands::setMailSettings(const MailSettings& settings) {
    mailWindow_->setMailSettings(settings);
}

void OfferCommands::exportOffers() {
    output::exportOffers(services_, *page_);
}

void OfferCommands::mailOffer(qint64 offer) {
    if (offer <= 0) return;
    mailWindow_->setOffer(offer);
    mailWindow_->exec();
}

} // namespace output
