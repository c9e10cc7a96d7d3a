#pragma once
// Where printed documents go: the system's default printer, a print preview,
// or a PDF file (for tests, and for users without a printer). A document of
// many pages is one job: one print job, one preview, one PDF.

#include <QPageLayout>
#include <QPageSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QPrinter;
class QWidget;

namespace ui {

class Prompts;

struct PrintJob {
    QString name; // the print job's name, the preview's title
    // The printer's own paper when absent (an envelope fed by hand).
    std::optional<QPageSize> pageSize;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    // The painter's origin: the sheet's corner, or the printable area's
    // corner (the envelope places itself against the printer's offset).
    bool fromSheetCorner = true;
    // Paints every page, calling printer.newPage() before each page after the
    // first. `onPaper` is true only where a question between pages makes
    // sense (a real printer), never in a preview that repaints at will.
    std::function<void(QPrinter& printer, QPainter& painter, bool onPaper)> paint;
};

class PrintTarget {
public:
    virtual ~PrintTarget() = default;
    // A printer ready to paint on, or null with a French message in *error
    // (an empty message when the user cancelled).
    virtual std::unique_ptr<QPrinter> printer(QString* error) = 0;
    // Shown to the user: the printer's name or the file's path.
    virtual QString description() const = 0;
    // Whether the pages come out on paper, where pausing between pages helps.
    virtual bool onPaper() const { return false; }
    // Sends the whole job; false when nothing came out, after telling why
    // through `prompts` (nothing is said when the user cancelled).
    virtual bool print(const PrintJob& job, Prompts& prompts);
};

// The default printer; without one, offers to save the document as PDF.
class DefaultPrinterTarget : public PrintTarget {
public:
    std::unique_ptr<QPrinter> printer(QString* error) override;
    QString description() const override;
    bool onPaper() const override { return true; }
    bool print(const PrintJob& job, Prompts& prompts) override;
};

class PdfFileTarget : public PrintTarget {
public:
    // `unprintable`: margins, in millimetres, that the document sees as the
    // printer's unprintable area (to try a document against a printer's offset).
    explicit PdfFileTarget(QString path, QMarginsF unprintable = {}, bool onPaper = false)
        : path_(std::move(path)), unprintable_(unprintable), onPaper_(onPaper) {}
    std::unique_ptr<QPrinter> printer(QString* error) override;
    QString description() const override { return path_; }
    bool onPaper() const override { return onPaper_; }
    const QString& path() const { return path_; }

private:
    QString path_;
    QMarginsF unprintable_;
    bool onPaper_;
};

// A PDF file the user names in a save dialog when the document is sent.
class SaveAsPdfTarget : public PrintTarget {
public:
    SaveAsPdfTarget(Prompts& prompts, QString folder = {})
        : prompts_(prompts), folder_(std::move(folder)) {}
    std::unique_ptr<QPrinter> printer(QString* error) override;
    QString description() const override { return chosen_; }

private:
    Prompts& prompts_;
    QString folder_;
    QString chosen_;
};

// Qt's print preview of the document; its print button sends it to the
// default printer.
class PreviewTarget : public PrintTarget {
public:
    explicit PreviewTarget(QWidget* parent = nullptr) : parent_(parent) {}
    std::unique_ptr<QPrinter> printer(QString* error) override;
    QString description() const override;
    bool print(const PrintJob& job, Prompts& prompts) override;

private:
    QWidget* parent_;
};

} // namespace ui
