#pragma once
// Creates the windows of the application once, in their start order, and
// keeps them for the whole run.

#include "app/context.h"

#include <memory>

namespace app {

class AppForms {
public:
    // `context.forms` is filled in as the windows are created.
    explicit AppForms(AppContext context);
    ~AppForms();
    AppForms(const AppForms&) = delete;
    AppForms& operator=(const AppForms&) = delete;

    TFprincip* principal() const { return forms_.principal; }
    accounts::Tfcremodcpte* cremodcpte() const { return forms_.cremodcpte; }
    accounts::TFliste* liste() const { return forms_.liste; }
    Tfapropos* apropos() const { return forms_.apropos; }

private:
    Forms forms_;
    std::unique_ptr<TFprincip> principal_;
    std::unique_ptr<accounts::Tfcremodcpte> cremodcpte_;
    std::unique_ptr<accounts::TFliste> liste_;
    std::unique_ptr<Tfapropos> apropos_;
};

} // namespace app
