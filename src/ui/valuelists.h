#pragma once
// The remembered value lists in the drop-down boxes that offer them.

#include "store/database.h"

class QComboBox;

namespace ui {

class Prompts;

// Replaces the box's drop-down items by the values of list `kind` in
// alphabetical order; the text shown in the box stays as it is.
void loadValueList(store::Database& db, QComboBox* box, store::ValueList list);

// After a Yes to its question, removes every value of the list. Nothing is
// shown after, unless the engine refused it.
void clearValueList(Prompts& prompts, store::Database& db, store::ValueList list);

} // namespace ui
