/*
 * Builds one run's windows: the data folder's database first, because the services bundle and then
 * the main window, given the start options, are built on it.
 */
#include "app/forms.h"

#include "app/tfprincip.h"

namespace app {

AppForms::AppForms(const QString& dataFolder, ui::Prompts& prompts, ui::Desktop& desktop,
                   ui::PrintTarget& printTarget, const StartOptions& options)
    : db_(dataFolder), services_{db_, prompts, desktop, printTarget},
      principal_(std::make_unique<TFprincip>(services_)) {
    principal_->setStartOptions(options);
}

AppForms::~AppForms() = default;

} // namespace app
