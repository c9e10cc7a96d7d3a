#pragma once
// What every window of the application receives at construction.

#include <QString>

namespace ui {
class Desktop;
class PrintTarget;
class Prompts;
} // namespace ui

namespace accounts {
class Tfcremodcpte;
class TFliste;
} // namespace accounts

namespace app {

class TFprincip;
class Tfapropos;

// The windows created at start, in their creation order. A window reaches
// another through here; later windows join as they are built.
struct Forms {
    TFprincip* principal = nullptr;
    accounts::Tfcremodcpte* cremodcpte = nullptr;
    accounts::TFliste* liste = nullptr;
    Tfapropos* apropos = nullptr;
};

struct AppContext {
    QString dataFolder; // with a trailing separator (dataFolderPath)
    ui::Prompts* prompts = nullptr;
    ui::Desktop* desktop = nullptr;
    ui::PrintTarget* printTarget = nullptr;
    Forms* forms = nullptr;
};

} // namespace app
