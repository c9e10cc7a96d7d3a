#pragma once
// The sub-page "Parametres Generaux": shows the settings record and applies
// the boxes to it in memory when "Appliquer les modifications" is pressed.

#include "app/settings.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ui {
class AmountEdit;
class Prompts;
} // namespace ui

namespace app {

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(ui::Prompts& prompts, QWidget* parent = nullptr);

    // Puts the record and the working stamp price into the boxes.
    void showSettings(const Settings& settings, double stampPrice);
    // Takes the boxes into the record; text that is not a number leaves its
    // value as it was (and stays in its box). A stamp price that is no plain
    // amount is refused with a message and nothing is taken: false then.
    bool applySettings(Settings& settings, double& stampPrice) const;

signals:
    void applyRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void smtpPortLeft();

    ui::Prompts& prompts_;
    QLineEdit* envelopeX_;
    QLineEdit* envelopeY_;
    QRadioButton* horizontal_;
    QRadioButton* vertical_;
    QCheckBox* askBackupOnExit_;
    ui::AmountEdit* stampPrice_;
    QLineEdit* smtpServer_;
    QLineEdit* senderAddress_;
    QLineEdit* senderName_;
    QLineEdit* smtpPort_;
    QPushButton* apply_;
};

} // namespace app
