#pragma once
// "Numero Quozelt": the offer's number on the offers site, typed in.

#include <QDialog>

class QLineEdit;

namespace offers {

class TfChQuozelt : public QDialog {
    Q_OBJECT
public:
    explicit TfChQuozelt(QWidget* parent = nullptr);

    void setNumber(qint64 number) { number_ = number; }
    qint64 number() const { return number_; }
    // True when the opening ended on OK with an integer typed.
    bool accepted() const { return accepted_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SOKClick();

    qint64 number_ = 0;
    bool accepted_ = false;
    QLineEdit* numberBox_;
};

} // namespace offers
