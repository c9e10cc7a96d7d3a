#include "collation.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace sql {
namespace {

// ---------------------------------------------------------------------------
// What each character weighs.

enum Kind : uint8_t {
    Weighed,  // letters, digits, characters we do not know: level 1 onwards
    Variable, // spaces, punctuation, symbols: level 4 only
    Ignored,  // control characters, soft hyphen, combining marks: bytes only
};

// Tertiary weights: lower case first, a ligature or other variant after
// the plain letters.
enum : uint8_t { Lower = 0, LowerVariant = 1, Upper = 2, UpperVariant = 3 };

constexpr uint32_t DigitWeight = 0x100;  // + digit
constexpr uint32_t LetterWeight = 0x200; // + 4 * (letter - 'A')
constexpr uint32_t ThornWeight = LetterWeight + 26 * 4;
constexpr uint32_t GreekWeight = 0x300;   // + capital - U+0391
constexpr uint32_t OtherWeight = 0x10000; // + code point
constexpr uint16_t WeighedRank = 0xFFFF;  // level 4 weight of a weighed character

struct Element {
    uint32_t primary[2] = {0, 0}; // [1] set for ligatures spelt as two letters
    uint8_t secondary = 0;        // accent, 0 for none
    uint8_t tertiary = Lower;
    Kind kind = Ignored;
    uint16_t rank = 0; // level 4 weight of a variable character
};

constexpr uint32_t TableSize = 0x400;

struct Tables {
    std::array<Element, TableSize> elements{};
    std::array<uint16_t, TableSize> upper{}, lower{};
    std::array<std::string, TableSize> folded{};
};

// Accents in the order level 2 ranks them.
constexpr std::string_view AccentCodes = "agbcvrdhtoseksmx";
// a acute, g grave, b breve, c circumflex, v caron, r ring, d diaeresis,
// h double acute, t tilde, o dot above, s stroke, e cedilla, k ogonek,
// m macron, x any other mark (dotless i, middle dot, hook)

// U+00C0 to U+017F, two characters each: the base letter and the accent
// code ("-" none); "**" for the characters set apart below.
constexpr std::string_view Latin = "AgAaAcAtAdAr**CeEgEaEcEdIgIaIcId"
                                   "DsNtOgOaOcOtOd**OsUgUaUcUdYa****"
                                   "AgAaAcAtAdAr**CeEgEaEcEdIgIaIcId"
                                   "DsNtOgOaOcOtOd**OsUgUaUcUdYa**Yd"
                                   "AmAmAbAbAkAkCaCaCcCcCoCoCvCvDvDv"
                                   "DsDsEmEmEbEbEoEoEkEkEvEvGcGcGbGb"
                                   "GoGoGeGeHcHcHsHsItItImImIbIbIkIk"
                                   "IoIx****JcJcKeKe**LaLaLeLeLvLvLx"
                                   "LxLsLsNaNaNeNeNvNv******OmOmObOb"
                                   "OhOh****RaRaReReRvRvSaSaScScSeSe"
                                   "SvSvTeTeTvTvTsTsUtUtUmUmUbUbUrUr"
                                   "UhUhUkUkWcWcYcYcYdZaZaZoZoZvZv**";

// Spaces and punctuation of ASCII in the order level 4 ranks them.
constexpr std::string_view AsciiVariables = "\t\n\v\f\r _-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$";

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

uint32_t letter(char base) {
    return LetterWeight + 4 * static_cast<uint32_t>(base - 'A');
}

uint8_t accent(char code) {
    if (code == '-') return 0;
    return static_cast<uint8_t>(AccentCodes.find(code) + 1);
}

Tables buildTables() {
    Tables t;
    for (uint32_t c = 0; c < TableSize; ++c)
        t.upper[c] = t.lower[c] = static_cast<uint16_t>(c);

    // Case pairs.
    auto pair = [&](uint32_t up, uint32_t low) {
        t.lower[up] = static_cast<uint16_t>(low);
        t.upper[low] = static_cast<uint16_t>(up);
    };
    for (uint32_t c = 'A'; c <= 'Z'; ++c)
        pair(c, c + 32);
    for (uint32_t c = 0xC0; c <= 0xDE; ++c)
        if (c != 0xD7) pair(c, c + 32);
    pair(0x178, 0xFF);
    // Latin Extended-A: capital then small, from an even or an odd start.
    for (auto [from, to] : {std::pair<uint32_t, uint32_t>{0x100, 0x130},
                            {0x132, 0x138},
                            {0x139, 0x149},
                            {0x14A, 0x178},
                            {0x179, 0x17F}})
        for (uint32_t c = from; c < to; c += 2)
            pair(c, c + 1);
    t.lower[0x130] = 'i'; // İ
    t.upper[0x131] = 'I'; // ı
    t.upper[0x17F] = 'S'; // ſ
    // Greek letters only where code page 437 holds both cases.
    pair(0x3A3, 0x3C3); // Σ σ
    pair(0x3A6, 0x3C6); // Φ φ

    auto weighed = [&](uint32_t c, uint32_t p0, uint32_t p1, uint8_t sec, uint8_t ter) {
        auto& e = t.elements[c];
        e.primary[0] = p0, e.primary[1] = p1, e.secondary = sec, e.tertiary = ter;
        e.kind = Weighed;
    };
    auto isUpper = [&](uint32_t c) { return t.lower[c] != c; };
    auto caseOf = [&](uint32_t c, bool variant) {
        return static_cast<uint8_t>(isUpper(c) ? (variant ? UpperVariant : Upper)
                                               : (variant ? LowerVariant : Lower));
    };

    // Spaces and punctuation, and whatever is not a letter below 0x400.
    for (uint32_t c = 0; c < TableSize; ++c) {
        auto& e = t.elements[c];
        e.kind = Variable;
        e.rank = static_cast<uint16_t>(0x100 + c);
    }
    for (size_t i = 0; i < AsciiVariables.size(); ++i)
        t.elements[static_cast<unsigned char>(AsciiVariables[i])].rank =
            static_cast<uint16_t>(1 + i);
    t.elements[0xA0].rank = t.elements[' '].rank; // no-break space
    for (uint32_t c = 0; c < 0x20; ++c)
        if (c < '\t' || c > '\r') t.elements[c].kind = Ignored;
    for (uint32_t c = 0x7F; c < 0xA0; ++c)
        t.elements[c].kind = Ignored;
    t.elements[0xAD].kind = Ignored; // soft hyphen
    for (uint32_t c = 0x300; c < 0x370; ++c)
        t.elements[c].kind = Ignored; // combining marks

    for (uint32_t d = 0; d < 10; ++d)
        weighed('0' + d, DigitWeight + d, 0, 0, Lower);
    weighed(0xB9, DigitWeight + 1, 0, 0, LowerVariant);               // ¹
    weighed(0xB2, DigitWeight + 2, 0, 0, LowerVariant);               // ²
    weighed(0xB3, DigitWeight + 3, 0, 0, LowerVariant);               // ³
    weighed(0xBC, DigitWeight + 1, DigitWeight + 4, 0, LowerVariant); // ¼
    weighed(0xBD, DigitWeight + 1, DigitWeight + 2, 0, LowerVariant); // ½
    weighed(0xBE, DigitWeight + 3, DigitWeight + 4, 0, LowerVariant); // ¾

    for (uint32_t c = 'A'; c <= 'Z'; ++c) {
        weighed(c, letter(char(c)), 0, 0, Upper);
        weighed(c + 32, letter(char(c)), 0, 0, Lower);
    }
    for (uint32_t c = 0xC0; c < 0x180; ++c) {
        const char base = Latin[2 * (c - 0xC0)];
        if (base == '*') continue;
        weighed(c, letter(base), 0, accent(Latin[2 * (c - 0xC0) + 1]), caseOf(c, false));
    }
    // Ligatures and letters of their own.
    struct Ligature {
        uint32_t c;
        char a, b;
    };
    for (const Ligature& l :
         {Ligature{0xC6, 'A', 'E'}, Ligature{0xE6, 'A', 'E'}, Ligature{0x152, 'O', 'E'},
          Ligature{0x153, 'O', 'E'}, Ligature{0x132, 'I', 'J'}, Ligature{0x133, 'I', 'J'},
          Ligature{0xDF, 'S', 'S'}})
        weighed(l.c, letter(l.a), letter(l.b), 0, caseOf(l.c, true));
    weighed(0xDE, ThornWeight, 0, 0, Upper);            // Þ
    weighed(0xFE, ThornWeight, 0, 0, Lower);            // þ
    weighed(0x138, letter('K'), 0, accent('x'), Lower); // ĸ
    weighed(0x149, letter('N'), 0, 0, LowerVariant);    // ŉ
    weighed(0x14A, letter('N'), 0, accent('x'), Upper); // Ŋ
    weighed(0x14B, letter('N'), 0, accent('x'), Lower); // ŋ
    weighed(0x17F, letter('S'), 0, 0, LowerVariant);    // ſ
    weighed(0x192, letter('F'), 0, accent('x'), Lower); // ƒ
    weighed(0xAA, letter('A'), 0, 0, LowerVariant);     // ª
    weighed(0xBA, letter('O'), 0, 0, LowerVariant);     // º
    for (uint32_t c = 0x391; c <= 0x3A9; ++c) {
        if (c == 0x3A2) continue;
        weighed(c, GreekWeight + (c - 0x391), 0, 0, Upper);
        weighed(c + 32, GreekWeight + (c - 0x391), 0, 0, Lower);
    }
    weighed(0x3C2, GreekWeight + (0x3A3 - 0x391), 0, 0, LowerVariant); // ς
    weighed(0xB5, GreekWeight + (0x39C - 0x391), 0, 0, LowerVariant);  // µ

    // The folded forms: letters as level 1 sees them, in capitals.
    for (uint32_t c = 0; c < TableSize; ++c) {
        const auto& e = t.elements[c];
        std::string& f = t.folded[c];
        if (e.kind == Weighed && !(c >= 0xBC && c <= 0xBE)) { // fractions kept
            for (uint32_t p : e.primary) {
                if (p >= LetterWeight && p < ThornWeight)
                    f += static_cast<char>('A' + (p - LetterWeight) / 4);
                else if (p >= DigitWeight && p < DigitWeight + 10)
                    f += static_cast<char>('0' + (p - DigitWeight));
                else if (p >= GreekWeight && p < GreekWeight + 0x20)
                    appendUtf8(f, 0x391 + (p - GreekWeight));
                else if (p)
                    appendUtf8(f, t.upper[c]);
            }
        } else {
            appendUtf8(f, c == 0xA0 ? ' ' : c);
        }
    }
    return t;
}

// Built once, before any statement can run.
const Tables kTables = buildTables();

const Tables& tables() {
    return kTables;
}

// What a character above the table weighs.
Element elementAbove(uint32_t c) {
    Element e;
    if (c >= 0x2000 && c < 0x2C00) {
        // Punctuation, currency signs, arrows, mathematical and box-drawing
        // characters (code pages 437 and 850 hold some).
        if (c == 0x2122) { // ™
            e.primary[0] = letter('T'), e.primary[1] = letter('M');
            e.tertiary = UpperVariant, e.kind = Weighed;
        } else if (c == 0x207F) { // ⁿ
            e.primary[0] = letter('N'), e.tertiary = LowerVariant, e.kind = Weighed;
        } else if (c == 0x2070 || (c >= 0x2074 && c <= 0x2079)) { // superscript digits
            e.primary[0] = DigitWeight + (c - 0x2070), e.tertiary = LowerVariant;
            e.kind = Weighed;
        } else {
            e.kind = Variable;
            e.rank = static_cast<uint16_t>(0x200 + (c - 0x2000));
        }
        return e;
    }
    if (c >= 0xFE00 && c < 0xFE10) return e; // variation selectors: ignored
    // Any other script: after the letters we know, by code point.
    e.primary[0] = OtherWeight + c;
    e.kind = Weighed;
    return e;
}

// Reads one character; a byte that starts no well-formed character stands
// for itself, above every character.
uint32_t decodeWide(const unsigned char*& p, const unsigned char* e) {
    const uint32_t c = *p++;
    if (c >= 0xC2 && c < 0xE0) {
        if (p < e && (p[0] & 0xC0) == 0x80) return ((c & 0x1F) << 6) | (*p++ & 0x3F);
    } else if (c >= 0xE0 && c < 0xF0) {
        if (e - p >= 2 && (p[0] & 0xC0) == 0x80 && (p[1] & 0xC0) == 0x80) {
            const uint32_t r = ((c & 0x0F) << 12) | ((p[0] & 0x3F) << 6) | (p[1] & 0x3F);
            p += 2;
            return r;
        }
    } else if (c >= 0xF0 && c < 0xF5) {
        if (e - p >= 3 && (p[0] & 0xC0) == 0x80 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            const uint32_t r =
                ((c & 0x07) << 18) | ((p[0] & 0x3F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            p += 3;
            return r;
        }
    }
    return 0x110000 + c;
}

inline uint32_t decode(const unsigned char*& p, const unsigned char* e) {
    if (*p < 0x80) return *p++;
    return decodeWide(p, e);
}

// The weights of one text at one level, element after element; 0 at the end.
template <int Level> class Walker {
public:
    Walker(const Tables& t, std::string_view s)
        : t_(t), p_(reinterpret_cast<const unsigned char*>(s.data())), e_(p_ + s.size()) {}

    uint32_t next() {
        if (pending_) {
            const uint32_t w = pending_;
            pending_ = 0;
            return w;
        }
        while (p_ < e_) {
            const uint32_t c = decode(p_, e_);
            Element above;
            const Element* el = &above;
            if (c < TableSize) [[likely]]
                el = &t_.elements[c];
            else
                above = elementAbove(c);
            if constexpr (Level == 4) {
                if (el->kind == Ignored) continue;
                return el->kind == Variable ? el->rank : WeighedRank;
            } else {
                if (el->kind != Weighed) continue;
                uint32_t w;
                if constexpr (Level == 1)
                    w = el->primary[0], pending_ = el->primary[1];
                else if constexpr (Level == 2)
                    w = el->secondary + 1u, pending_ = el->primary[1] ? 1u : 0u;
                else
                    w = el->tertiary + 1u, pending_ = el->primary[1] ? w : 0u;
                return w;
            }
        }
        return 0;
    }

private:
    const Tables& t_;
    const unsigned char* p_;
    const unsigned char* e_;
    uint32_t pending_ = 0;
};

template <int Level> int compareLevel(const Tables& t, std::string_view a, std::string_view b) {
    Walker<Level> wa(t, a), wb(t, b);
    for (;;) {
        const uint32_t x = wa.next(), y = wb.next();
        if (x != y) return x < y ? -1 : 1;
        if (!x) return 0;
    }
}

template <typename Map> std::string mapText(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* e = p + text.size();
    while (p < e) {
        const auto* start = p;
        const uint32_t c = decode(p, e);
        if (c >= 0x110000)
            out += static_cast<char>(*start); // kept as it came
        else
            map(out, c);
    }
    return out;
}

} // namespace

int compareFrench(std::string_view a, std::string_view b) {
    // A common beginning weighs the same in both texts at every level: start
    // at the first character where they differ.
    size_t i = 0;
    const size_t n = std::min(a.size(), b.size());
    while (i < n && a[i] == b[i])
        ++i;
    if (i == a.size() && i == b.size()) return 0;
    auto continues = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    if ((i < a.size() && continues(a[i])) || (i < b.size() && continues(b[i]))) do
            --i;
        while (i > 0 && continues(a[i]));
    a.remove_prefix(i);
    b.remove_prefix(i);

    const Tables& t = tables();
    if (int r = compareLevel<1>(t, a, b)) return r;
    if (int r = compareLevel<2>(t, a, b)) return r;
    if (int r = compareLevel<3>(t, a, b)) return r;
    if (int r = compareLevel<4>(t, a, b)) return r;
    const int r = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (r) return r;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

std::string foldText(std::string_view text) {
    const Tables& t = tables();
    return mapText(text, [&](std::string& out, uint32_t c) {
        if (c < TableSize) {
            out += t.folded[c];
            return;
        }
        switch (c) {
        case 0x2018: // ‘ ’ ‛
        case 0x2019:
        case 0x201B:
            out += '\'';
            return;
        case 0x201C: // “ ” „
        case 0x201D:
        case 0x201E:
            out += '"';
            return;
        case 0x2122:
            out += "TM";
            return;
        case 0x207F:
            out += 'N';
            return;
        default:
            appendUtf8(out, c);
        }
    });
}

std::string upperText(std::string_view text) {
    const Tables& t = tables();
    return mapText(text, [&](std::string& out, uint32_t c) {
        appendUtf8(out, c < TableSize ? t.upper[c] : c);
    });
}

std::string lowerText(std::string_view text) {
    const Tables& t = tables();
    return mapText(text, [&](std::string& out, uint32_t c) {
        appendUtf8(out, c < TableSize ? t.lower[c] : c);
    });
}

} // namespace sql
