#pragma once
// "Liste": picks an account (kind 1) or an offer (kind 2) by double-click,
// with a prefix filter on the title or the brand.

#include <QDialog>
#include <QString>

#include <memory>

class QLineEdit;
class QTableView;

namespace store {
class Database;
class Query;
} // namespace store
namespace ui {
class QueryModel;
}

namespace accounts {

class TFliste : public QDialog {
    Q_OBJECT
public:
    explicit TFliste(store::Database& db, QWidget* parent = nullptr);
    ~TFliste() override;

    // 1 accounts, 2 offers; set by the opener before showing the window.
    void setKind(int kind) { kind_ = kind; }
    int kind() const { return kind_; }
    // "OK" after a double-click, empty otherwise.
    QString result() const { return result_; }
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
    int kind_ = 1;
    QString result_;
    qint64 number_ = 0;

    QLineEdit* erecherche_;
    QTableView* DBGrid1_;
    ui::QueryModel* model_;
};

} // namespace accounts
