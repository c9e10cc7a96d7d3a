#pragma once
// "Liste": picks an account or an offer by double-click, with a prefix filter
// on the title or the brand.

#include "accounts/statements.h"
#include "ui/services.h"

#include <QDialog>
#include <QString>

#include <memory>

class QLineEdit;
class QTableView;

namespace store {
class Query;
}
namespace ui {
class QueryModel;
}

namespace accounts {

class TFliste : public QDialog {
    Q_OBJECT
public:
    explicit TFliste(const ui::Services& services, QWidget* parent = nullptr);
    ~TFliste() override;

    // Set by the opener before showing the window.
    void setKind(PickKind kind) { kind_ = kind; }
    PickKind kind() const { return kind_; }
    // True after a double-click, false when closed without a choice.
    bool picked() const { return picked_; }
    // co_nucpte or o_nuoffre of the row double-clicked; 0 for an empty list.
    qint64 number() const { return number_; }

    // Fills the list with the rows whose title (or brand) starts with `filter`, as typed.
    void fill(const QString& filter);

    // Sretour, Escape and the close box: nothing chosen.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void DBGrid1DblClick();

    std::unique_ptr<store::Query> xqueryliste_;
    PickKind kind_ = PickKind::Account;
    bool picked_ = false;
    qint64 number_ = 0;

    QLineEdit* search_;
    QTableView* grid_;
    ui::QueryModel* model_;
};

} // namespace accounts
