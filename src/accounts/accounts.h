#pragma once
// Operations on accounts that several windows share.

#include <QString>

namespace store {
class Database;
}
namespace ui {
class Desktop;
}

namespace accounts {

// Where a document named in an account lives: the document folder of the data folder.
QString documentPath(const QString& dataFolder, const QString& name);

// Opens document 1 or 2 of an account with its application. Silent when the
// account has none or it cannot be opened.
void openAccountDocument(store::Database& db, ui::Desktop& desktop, qint64 account, int which);

// co_intit of the account; empty when there is none.
QString accountTitle(store::Database& db, qint64 account);

} // namespace accounts
