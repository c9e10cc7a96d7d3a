#pragma once
// The order in which the engine returns texts, as a French dictionary gives
// them, and the case and accent foldings statements use. Texts are UTF-8.
//
// Levels, each consulted only when the previous ones are equal:
//   1. letters without accents or case (É = E = e, Œ = OE, Ç = C, ß = SS),
//      digits before letters, one character after another; spaces and
//      punctuation are skipped (porte-clé sorts as porteclé);
//   2. accents, read from the start of the word (cote, coté, côte, côté);
//   3. case and ligatures (lower case first: eau, Eau, EAU; oe before œ);
//   4. the spaces and punctuation skipped at level 1;
//   5. the bytes, so that only equal texts compare equal.

#include <string>
#include <string_view>

namespace sql {

// Negative, zero or positive as a sorts before, with or after b.
int compareFrench(std::string_view a, std::string_view b);

// The text as level 1 sees its letters: upper case, accents dropped,
// ligatures spelt out (œ -> OE, ß -> SS), curly quotes made straight;
// digits, spaces and punctuation kept. A "begins with" criterion compares
// this form of the column with this form of what was typed.
std::string foldText(std::string_view text);

// Case mappings for every letter of the code pages the tables are read in
// (1252, 850, 437): é <-> É, œ <-> Œ, ÿ <-> Ÿ, ı -> I, Greek letters. A letter
// whose other case none of those code pages holds is kept (ß, µ, ƒ).
std::string upperText(std::string_view text);
std::string lowerText(std::string_view text);

} // namespace sql
