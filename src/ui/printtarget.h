#pragma once
// Where printed documents go: the system's default printer, or a PDF file
// (for tests, and for users without a printer).

#include <QString>

#include <memory>

class QPrinter;

namespace ui {

class PrintTarget {
public:
    virtual ~PrintTarget() = default;
    // A printer ready to paint on, or null with a French message in *error.
    virtual std::unique_ptr<QPrinter> printer(QString* error) = 0;
    // Shown to the user: the printer's name or the file's path.
    virtual QString description() const = 0;
};

class DefaultPrinterTarget : public PrintTarget {
public:
    std::unique_ptr<QPrinter> printer(QString* error) override;
    QString description() const override;
};

class PdfFileTarget : public PrintTarget {
public:
    explicit PdfFileTarget(QString path) : path_(std::move(path)) {}
    std::unique_ptr<QPrinter> printer(QString* error) override;
    QString description() const override { return path_; }
    const QString& path() const { return path_; }

private:
    QString path_;
};

} // namespace ui
