#pragma once
// The sub-page "Parametres Generaux": shows the settings record and applies
// the boxes to it in memory when "Appliquer les modifications" is pressed.

#include "app/settings.h"
#include "followup/reglages.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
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

    // The follow-up's delay and letter text, kept in their own file.
    void showFollowUp(const followup::FollowUpSettings& settings);
    // The boxes as they stand; an empty letter text gives the default one.
    followup::FollowUpSettings followUp() const;

signals:
    void applyRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TexsmtpportExit();

    ui::Prompts& prompts_;
    QLineEdit* texEnvposX_;
    QLineEdit* texEnvposy_;
    QRadioButton* raiorhor_;
    QRadioButton* raiorvert_;
    QCheckBox* chtopdemandesauvegardesortie_;
    ui::AmountEdit* texprixtimbre_;
    QLineEdit* texserveursmtp_;
    QLineEdit* texemailexpediteur_;
    QLineEdit* texNomexpediteur_;
    QLineEdit* Texsmtpport_;
    QSpinBox* texdelairemb_;
    QPlainTextEdit* texlettrerelance_;
    QPushButton* Sappliquemodifpara_;
};

} // namespace app
