#pragma once
// The remembered value lists in the drop-down boxes that offer them.

class QComboBox;

namespace store {
class Database;
}

namespace ui {

class Prompts;

// Replaces the box's drop-down items by the values of list `kind` in
// alphabetical order; the text shown in the box stays as it is.
void loadValueList(store::Database& db, QComboBox* box, int kind);

// After a Yes to its question, removes every value of list `kind`
// (1 claim handlers, 2 brands, 3 e-mail recipients). Nothing is shown after.
void clearValueList(Prompts& prompts, store::Database& db, int kind);

} // namespace ui
