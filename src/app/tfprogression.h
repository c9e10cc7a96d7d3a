#pragma once
// The progress of a backup or a restore: a caption, a bar, and "Annuler",
// which asks the running archive to stop before its next block.

#include <QDialog>

#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace app {

class TfProgression : public QDialog {
    Q_OBJECT
public:
    explicit TfProgression(QWidget* parent = nullptr);

    // Shown (not run modally: the work runs on and lets events through), with
    // `onCancel` called by "Annuler" or the close box.
    void begin(const QString& title, const QString& caption, std::function<void()> onCancel);
    void setProgress(std::uint64_t done, std::uint64_t total);
    void end();
    bool cancelled() const { return cancelled_; }

protected:
    void reject() override;

private:
    QLabel* caption_;
    QProgressBar* bar_;
    QPushButton* cancel_;
    std::function<void()> onCancel_;
    bool cancelled_ = false;
};

} // namespace app
