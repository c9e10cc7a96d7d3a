#pragma once
// What every window of the application is given at construction: the tables
// of the data folder and the services that stand between a window and the
// desktop. One bundle, passed by reference; nothing in it is optional.

#include <QString>

namespace store {
class Database;
}

namespace ui {

class Desktop;
class PrintTarget;
class Prompts;

struct Services {
    store::Database& db;
    Prompts& prompts;
    Desktop& desktop;
    PrintTarget& printTarget;
};

// How a window that shows one record is opened.
enum class Mode {
    Create,         // from empty boxes
    CreateForOffer, // a purchase whose offer the opener fixed
    Change,         // the record of the opener's current row
};

} // namespace ui
