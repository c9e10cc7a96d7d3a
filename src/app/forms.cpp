#include "app/forms.h"

#include "accounts/tfcremodcpte.h"
#include "accounts/tfliste.h"
#include "app/tfapropos.h"
#include "app/tfprincip.h"

namespace app {

AppForms::AppForms(AppContext context) {
    context.forms = &forms_;
    // The main window first; the modal windows after it, parented to it so
    // they centre on it and stay in front.
    principal_ = std::make_unique<TFprincip>(context);
    forms_.principal = principal_.get();
    store::Database& db = principal_->database();
    cremodcpte_ = std::make_unique<accounts::Tfcremodcpte>(db, *context.prompts, *context.desktop,
                                                           principal_.get());
    forms_.cremodcpte = cremodcpte_.get();
    // Later here: Tfoffre, TFachat.
    liste_ = std::make_unique<accounts::TFliste>(db, principal_.get());
    forms_.liste = liste_.get();
    // Later here: Tfsaisieremb.
    apropos_ = std::make_unique<Tfapropos>(principal_.get());
    forms_.apropos = apropos_.get();
    // Later here: Tfimpquozelt, TfChQuozelt, Tfpimpoffre, Tfmailoffre.
}

AppForms::~AppForms() {
    // Children of the main window go before it.
    apropos_.reset();
    liste_.reset();
    cremodcpte_.reset();
    principal_.reset();
}

} // namespace app
