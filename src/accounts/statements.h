#pragma once
// The statements of the accounts: plain functions, no widget, so each text
// can be checked on its own.

#include <QString>

#include <array>

namespace accounts {

// The eleven text fields of an account, in the order of its statements:
// title, holder, address lines 1-3, bank, branch, account, key, documents 1-2.
inline constexpr std::array<const char*, 11> AccountFields = {
    "co_intit", "co_nomb", "co_ad1", "co_ad2",   "co_ad3",  "co_rb",
    "co_ra",    "co_cpte", "co_cle", "co_word1", "co_word2"};
using AccountTexts = std::array<QString, 11>;

QString accountListStatement();
QString accountStatement(qint64 account);      // the one account, for its documents
QString accountTitleStatement(qint64 account); // the same, as the title look-up writes it
QString insertAccountStatement(qint64 account, const AccountTexts& texts);
QString updateAccountStatement(qint64 account, const AccountTexts& texts);
QString deleteAccountStatement(qint64 account);
// Its purchases go once the account has gone.
QString deleteAccountPurchasesStatement(qint64 account);

// What the picker lists.
enum class PickKind { Account = 1, Offer = 2 };
// The picker's statement for rows whose title (or brand) starts with `filter`, as typed.
QString pickerStatement(PickKind kind, const QString& filter);

} // namespace accounts
