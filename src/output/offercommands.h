#pragma once
// The offers page's output commands, for the main window to create once: the
// export and the e-mail dialog, answering the page's (and its offer window's)
// requests. The offers page knows nothing of them.

#include "output/mailmessage.h"
#include "ui/services.h"

#include <QObject>

namespace offers {
class OffersPage;
}

namespace output {

class Tfmailoffre;

class OfferCommands : public QObject {
    Q_OBJECT
public:
    // The e-mail dialog is a child of `dialogParent`.
    OfferCommands(const ui::Services& services, offers::OffersPage* page, QWidget* dialogParent);

    Tfmailoffre* mailWindow() const { return mailWindow_; }
    // The server, port and sender of the settings record, as they stand now.
    void setMailSettings(const MailSettings& settings);

    void exportOffers();
    void mailOffer(qint64 offer);

private:
    const ui::Services& services_;
    offers::OffersPage* page_;
    Tfmailoffre* mailWindow_;
};

} // namespace output
