/*
 * Builds a demo data folder. Any existing table files are removed, then one Mersenne Twister
 * seeded from the sizes fills the accounts, offers, purchases and value lists in that order, so
 * the same seed and sizes give the same data. Per-offer price and postage arrays tie each purchase
 * to its offer, and the purchase counts are written back into the offers afterwards. Every value
 * draws from the shared generator in a fixed order, so changing or adding one draw changes all the
 * data after it.
 */
#include "demo_data.h"

#include "dbase/table.h"
#include "store/schema.h"

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using dbase::Date;
using dbase::Value;

namespace demo {
namespace {

const char* kBrands[] = {"NESTLÉ",        "DANONE",    "LU",      "BONDUELLE",   "PANZANI",
                         "LESIEUR",       "HARIBO",    "ANDROS",  "ST MICHEL",   "HERTA",
                         "FLEURY MICHON", "BLÉDINA",   "L'ORÉAL", "GARNIER",     "DOP",
                         "SKIP",          "MIR",       "SANEX",   "TEFAL",       "MOULINEX",
                         "SEB",           "ROWENTA",   "PHILIPS", "BRANDT",      "MAGGI",
                         "KNORR",         "CÔTE D'OR", "POULAIN", "MILKA",       "JACQUES VABRE",
                         "CARTE NOIRE",   "LAVAZZA",   "RICORÉ",  "BANANIA",     "BEN & JERRY'S",
                         "YOPLAIT",       "PRÉSIDENT", "BOURSIN", "ELLE & VIRE", "CANDIA"};
const char* kProducts[] = {"CAFÉ MOULU 250G",       "YAOURTS NATURE X8",
                           "BISCUITS PETIT BEURRE", "PETITS POIS EXTRA-FINS",
                           "PÂTES FUSILLI 500G",    "HUILE DE TOURNESOL 1L",
                           "BONBONS ASSORTIS",      "COMPOTE POMME X4",
                           "GALETTES BRETONNES",    "JAMBON BLANC X4",
                           "PETITS POTS LÉGUMES",   "SHAMPOOING RÉPARATEUR",
                           "GEL DOUCHE 250ML",      "LESSIVE LIQUIDE 2L",
                           "LIQUIDE VAISSELLE",     "POÊLE 28CM",
                           "BLENDER CHAUFFANT",     "CAFETIÈRE ÉLECTRIQUE",
                           "FER À REPASSER",        "RASOIR ÉLECTRIQUE",
                           "BOUILLON CUBES X10",    "TABLETTE CHOCOLAT NOIR",
                           "CHOCOLAT EN POUDRE",    "CAPSULES ESPRESSO X10",
                           "CRÈME GLACÉE 500ML",    "BEURRE DEMI-SEL",
                           "FROMAGE À TARTINER",    "LAIT DEMI-ÉCRÉMÉ 6X1L",
                           "DENTIFRICE BLANCHEUR",  "DÉODORANT 48H"};
const char* kHandlers[] = {"HIGHCO",         "TAKE OFF",     "QWAMPLIFY",
                           "SOGEC",          "CUSTOM PROMO", "B.U.D.",
                           "OPÉRATION 2000", "PROMOGEST",    "MARKETING SERVICE"};
const char* kShelves[] = {"ÉPICERIE", "FRAIS",    "DROGUERIE", "HYGIÈNE", "PETIT ÉLECTROMÉNAGER",
                          "SURGELÉS", "BOISSONS", "BÉBÉ"};
const char* kCities[] = {"13100 AIX EN PROVENCE CEDEX", "75008 PARIS",    "69002 LYON",
                         "59000 LILLE CEDEX",           "33000 BORDEAUX", "31000 TOULOUSE",
                         "44000 NANTES CEDEX"};
const char* kFirst[] = {"JEAN",   "MARIE", "PAUL",   "SOPHIE", "LUC",
                        "CLAIRE", "ÉRIC",  "HÉLÈNE", "ANDRÉ",  "CÉLINE"};
const char* kLast[] = {"DUPONT",  "DURAND", "MARTIN",  "BERNARD", "PETIT",
                       "LEFÈVRE", "MOREAU", "GARNIER", "FAURE",   "ROUSSEAU"};
// pick draws uniformly by index, so repeated entries are weighted: three in ten types come out
// "ODR" and two in ten "PR".
const char* kTypes[] = {"ODR", "ODR", "ODR", "SOR", "PR", "PR", "AU", "PAR", "BSR", "BOD"};

// The index is the next draw modulo the array length.
template <class T, size_t N> const T& pick(std::mt19937& rng, const T (&a)[N]) {
    return a[rng() % N];
}

// The day is kept to 1..28 so every month gives a valid date. From 2019 to 2026 the year is one of
// 8 values.
Date randomDate(std::mt19937& rng, int fromYear, int toYear) {
    return Date{fromYear + static_cast<int>(rng() % (toYear - fromYear + 1)),
                1 + static_cast<int>(rng() % 12), 1 + static_cast<int>(rng() % 28)};
}

// Goes through the Julian day number so adding days crosses month and year ends correctly.
Date plusDays(Date d, int days) {
    return Date::fromJulianDay(d.julianDay() + days);
}

// The schema is dereferenced without a check, so `name` must be one of the known schemas.
std::unique_ptr<dbase::Table> fresh(const fs::path& folder, const char* name) {
    return store::openOrCreate(folder, *store::schemaFor(name));
}

// 13 digits: "30", ten random digits, then a check digit. Weights alternate 1 and 3 from the first
// digit, and the check is (10 - sum % 10) % 10. For "300000000000", sum = 3 and the check is 7; a
// sum of 40 gives 0.
std::string barcode(std::mt19937& rng) {
    std::string digits = "30";
    for (int i = 0; i < 10; ++i)
        digits += static_cast<char>('0' + rng() % 10);
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (digits[i] - '0') * (i % 2 ? 3 : 1);
    digits += static_cast<char>('0' + (10 - sum % 10) % 10);
    return digits;
}

} // namespace

// The error_code overload makes a missing or unreadable folder give an empty list instead of
// throwing. Names are lowered before matching a schema name plus extension, but returned as
// spelled, and sorted so messages list them the same way each time.
std::vector<std::string> existingTableFiles(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        std::string name = e.path().filename().string();
        std::string lower = name;
        for (auto& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const auto& s : store::schemas())
            for (const char* ext : {".dbf", ".dbt", ".mdx"})
                if (lower == s.name + ext) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

void generate(const fs::path& folder, const Sizes& sz) {
    // Old files are removed first so the tables made next start empty.
    fs::create_directories(folder);
    for (const auto& name : existingTableFiles(folder))
        fs::remove(folder / name);
    std::mt19937 rng(sz.seed);
    // Stands for a missing date: one offer in ten has it as its end, and unrefunded purchases have
    // it as their refund date.
    const Date none{1990, 1, 1};

    auto accounts = fresh(folder, "compte");
    accounts->begin();
    // Values follow the account schema's field order. Appends between begin and commit are written
    // as one batch.
    for (int i = 1; i <= sz.accounts; ++i) {
        std::string first = pick(rng, kFirst), last = pick(rng, kLast);
        accounts->append({Value::integer(i), Value::text(last + " " + first),
                          Value::text(first.substr(0, 1) + first.substr(1) + " " + last),
                          Value::text(std::to_string(1 + rng() % 120) + " RUE DES LILAS"),
                          Value::text(""), Value::text(pick(rng, kCities)), Value::text("30004"),
                          Value::text("0" + std::to_string(1000 + rng() % 9000)),
                          Value::text(std::to_string(10000000000ULL + rng() % 89999999999ULL)),
                          Value::text(std::to_string(10 + rng() % 90)), Value::text(""),
                          Value::text("")});
    }
    accounts->commit();

    auto offers = fresh(folder, "offre");
    // Indexed by offer number 1..offers; slot 0 stays unused.
    std::vector<int> counts(sz.offers + 1, 0);
    std::vector<int> prices(sz.offers + 1, 0);
    std::vector<bool> postage(sz.offers + 1, false);
    offers->begin();
    for (int i = 1; i <= sz.offers; ++i) {
        Date start = randomDate(rng, 2019, 2026);
        // One offer in ten has no end date; the others end 30 to 149 days after they start.
        Date end = rng() % 10 == 0 ? none : plusDays(start, 30 + static_cast<int>(rng() % 120));
        std::string handler = pick(rng, kHandlers);
        std::string code = barcode(rng);
        std::string codes = code;
        // Zero to three extra barcodes, joined to the first by CRLF.
        for (unsigned k = 0, n = rng() % 4; k < n; ++k)
            codes += "\r\n" + barcode(rng);
        // Price in cents, 99 to 4098. A third of the offers add postage.
        prices[i] = 99 + static_cast<int>(rng() % 4000);
        postage[i] = rng() % 3 == 0;
        offers->append(
            {Value::integer(i), Value::text(pick(rng, kTypes)), Value::text(pick(rng, kBrands)),
             Value::text(pick(rng, kProducts)), Value::text(rng() % 5 ? code : ""),
             Value::date(start), Value::date(end),
             Value::text("Offre valable du " + std::to_string(start.day) + "/" +
                         std::to_string(start.month) + " au " + std::to_string(end.day) + "/" +
                         std::to_string(end.month) +
                         ".\r\nDécoupez le code-barres et joignez le ticket de caisse en entourant "
                         "le prix.\r\nUne seule demande par foyer."),
             Value::text(handler + "\r\nOPÉRATION " + std::to_string(1000 + rng() % 9000) +
                         "\r\nBP " + std::to_string(1 + rng() % 900) + "\r\n" + pick(rng, kCities)),
             Value::text(rng() % 2 ? "O" : "N"), Value::text(handler),
             Value::text(postage[i] ? "O" : "N"),
             Value::integer(rng() % 3 ? static_cast<int64_t>(947 + i) : 0), Value::integer(0),
             Value::text(codes), Value::text(rng() % 8 == 0 ? "X" : ""),
             Value::text(pick(rng, kShelves))});
    }

    auto purchases = fresh(folder, "offcpt");
    purchases->begin();
    for (int i = 1; i <= sz.purchases; ++i) {
        // max(1, ...) avoids a modulo by zero when a size is 0. The draw still yields 1, which the
        // counts guard below handles.
        int offer = 1 + static_cast<int>(rng() % std::max(1, sz.offers));
        int account = 1 + static_cast<int>(rng() % std::max(1, sz.accounts));
        Date bought = randomDate(rng, 2019, 2026);
        // Paid is the offer price plus up to 49 cents, and expected adds 45 when the offer has
        // postage. Two purchases in three are refunded in full, 20 to 79 days after buying.
        int paid = prices[offer] + static_cast<int>(rng() % 50);
        int expected = paid + (postage[offer] ? 45 : 0);
        bool refunded = rng() % 3 != 0;
        purchases->append(
            {Value::integer(i), Value::integer(offer), Value::integer(account), Value::date(bought),
             Value::integer(paid), Value::integer(expected),
             Value::integer(refunded ? expected : 0),
             Value::date(refunded ? plusDays(bought, 20 + static_cast<int>(rng() % 60)) : none),
             Value::text(refunded ? "O" : "N"),
             Value::text(refunded ? "" : (rng() % 2 ? "relance faite" : "en attente")),
             Value::text(rng() % 6 == 0 ? "ticket envoyé avec la preuve d'achat" : "")});
        // With zero offers, offer is 1 and counts has a single slot, so this guard keeps the index
        // in range.
        if (offer <= sz.offers) ++counts[offer];
    }
    purchases->commit();
    // Only offers with purchases get their count written, into field 13. The offers batch opened
    // before the purchases is committed only after this.
    for (int i = 1; i <= sz.offers; ++i)
        if (counts[i]) offers->update(static_cast<uint32_t>(i), {{13, Value::integer(counts[i])}});
    offers->commit();

    auto values = fresh(folder, "bdvaleur");
    // One running ordinal per list number, each list counting from 1: all handlers go to list 1,
    // the first twelve brands to list 2, and one entry to list 3.
    int ordinal[4] = {0, 0, 0, 0};
    for (const char* h : kHandlers)
        values->append({Value::integer(1), Value::integer(++ordinal[1]), Value::text(h)});
    for (int k = 0; k < 12; ++k)
        values->append({Value::integer(2), Value::integer(++ordinal[2]), Value::text(kBrands[k])});
    values->append({Value::integer(3), Value::integer(1), Value::text("jean.dupont@example.org")});
}

} // namespace demo
