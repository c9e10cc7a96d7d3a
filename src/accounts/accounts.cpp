/*
 * Reads one account row through the database to find a document name or its title, and builds a
 * document's path under the data folder's document folder. A read error is logged and ends the
 * call, so nothing is opened or the title comes back empty.
 */
#include "accounts/accounts.h"

#include "accounts/statements.h"
#include "store/database.h"
#include "store/paths.h"
#include "ui/desktop.h"

namespace accounts {

QString documentPath(const QString& dataFolder, const QString& name) {
    return store::documentFolder(dataFolder) + '/' + name;
}

void openAccountDocument(store::Database& db, ui::Desktop& desktop, qint64 account, int which) {
    QString name;
    try {
        auto rs = db.select(accountStatement(account));
        // A `which` of 1 reads co_word1, and any other value, such as 2, reads co_word2. An empty
        // result leaves the name empty, so nothing is opened.
        if (!rs.isEmpty()) name = store::fieldText(rs, which == 1 ? "co_word1" : "co_word2");
    } catch (const std::exception& e) {
        qCWarning(store::lcStore) << "documents of account" << account << "not read:" << e.what();
        return;
    }
    if (!name.isEmpty()) desktop.openFile(documentPath(db.folder(), name));
}

QString accountTitle(store::Database& db, qint64 account) {
    try {
        auto rs = db.select(accountTitleStatement(account));
        return rs.isEmpty() ? QString() : store::fieldText(rs, "co_intit");
    } catch (const std::exception& e) {
        qCWarning(store::lcStore) << "title of account" << account << "not read:" << e.what();
        return {};
    }
}

} // namespace accounts
