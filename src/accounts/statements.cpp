/*
 * Builds the SQL text of the account statements and of the picker as plain strings.
 * store::statementText joins each fixed piece with its value, written as a number or text literal.
 * Insert and update take the eleven texts in AccountFields order, so the boxes of the account
 * window map onto the columns by position.
 */
#include "accounts/statements.h"

#include "store/literals.h"
#include "store/statement.h"

namespace accounts {

using store::FieldValue;
using store::Literal;

QString accountListStatement() {
    return QStringLiteral("select * from compte order by co_nucpte");
}

QString accountStatement(qint64 account) {
    return store::statementText("select * from compte where co_nucpte=",
                                {{"", Literal::number(account)}});
}

QString accountTitleStatement(qint64 account) {
    return store::statementText("select *   from compte where co_nucpte=",
                                {{"", Literal::number(account)}});
}

QString insertAccountStatement(qint64 account, const AccountTexts& texts) {
    // The result is twelve values for the twelve listed columns: the number, then texts 0 to 10.
    // The title and holder are preceded by a bare comma, and each later text by a comma and a
    // blank.
    QList<FieldValue> values{{"", Literal::number(account)}, {",", Literal::text(texts[0])}};
    // After the title a comma alone, then a comma and a blank before each value.
    for (size_t i = 1; i < texts.size(); ++i)
        values.append({i == 1 ? "," : ", ", Literal::text(texts[i])});
    return store::statementText(
        "INSERT INTO COMPTE (co_nucpte,co_intit,co_nomb,co_ad1,co_ad2,co_ad3,co_rb,co_ra,co_cpte,"
        "co_cle,co_word1,co_word2) VALUES (",
        values, " )");
}

QString updateAccountStatement(qint64 account, const AccountTexts& texts) {
    // pieces[i] prefixes texts[i], and both have eleven entries in AccountFields order. The key
    // comes last, in the WHERE clause, so the update touches only that account.
    static const std::array<const char*, 11> pieces = {
        " SET CO_INTIT=", ", CO_NOMB=", ", CO_AD1=", ", CO_AD2=",   ", CO_AD3=",  ", CO_RB=",
        ", CO_RA=",       ", CO_CPTE=", ", CO_CLE=", ", CO_WORD1=", ", CO_WORD2="};
    QList<FieldValue> values;
    for (size_t i = 0; i < texts.size(); ++i)
        values.append({pieces[i], Literal::text(texts[i])});
    values.append({" WHERE CO_NUCPTE=", Literal::number(account)});
    return store::statementText("UPDATE COMPTE ", values);
}

QString deleteAccountStatement(qint64 account) {
    return store::statementText("delete from compte where co_nucpte=",
                                {{"", Literal::number(account)}});
}

QString deleteAccountPurchasesStatement(qint64 account) {
    return store::statementText("delete from offcpt where oc_nucpt=",
                                {{"", Literal::number(account)}});
}

QString pickerStatement(PickKind kind, const QString& filter) {
    const bool offers = kind == PickKind::Offer;
    QString st = offers ? "select * from offre " : "select * from compte ";
    // An empty filter lists every row. Otherwise beginsWith keeps the rows whose title (for
    // accounts) or brand (for offers) starts with the text.
    if (!filter.isEmpty())
        st += " where " + store::beginsWith(offers ? "o_marque" : "co_intit", filter);
    // Offers sort by brand, then by product; accounts sort by title.
    return st + (offers ? " order by o_marque,o_produit" : " order by co_intit");
}

} // namespace accounts
