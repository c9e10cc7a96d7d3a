#include "app/forms.h"

#include "app/tfapropos.h"
#include "app/tfprincip.h"

namespace app {

AppForms::AppForms(AppContext context) {
    context.forms = &forms_;
    // The main window first; the modal windows after it, parented to it so
    // they centre on it and stay in front.
    principal_ = std::make_unique<TFprincip>(context);
    forms_.principal = principal_.get();
    // Later here: Tfcremodcpte, Tfoffre, TFachat, TFliste, Tfsaisieremb.
    apropos_ = std::make_unique<Tfapropos>(principal_.get());
    forms_.apropos = apropos_.get();
    // Later here: Tfimpquozelt, TfChQuozelt, Tfpimpoffre, Tfmailoffre.
}

AppForms::~AppForms() {
    // Children of the main window go before it.
    apropos_.reset();
    principal_.reset();
}

} // namespace app
