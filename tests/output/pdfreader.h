#pragma once
// A printed PDF read back by independent tools: poppler's pdftotext gives
// every word's box in points, pdftoppm renders a page, zbarimg reads the
// barcodes on it.

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace testsupport {

constexpr double PointsPerInch = 72.0;
inline double pt(double inches) {
    return inches * PointsPerInch;
}

struct PdfWord {
    int page; // from 1
    QString text;
    double xMin, yMin, xMax, yMax; // points from the page's top-left corner
};

struct PdfPageSize {
    double width, height;
};

struct PdfText {
    std::vector<PdfPageSize> pages;
    std::vector<PdfWord> words;

    std::vector<PdfWord> all(const QString& text, int page = 0) const {
        std::vector<PdfWord> out;
        for (const PdfWord& w : words)
            if (w.text == text && (page == 0 || w.page == page)) out.push_back(w);
        return out;
    }
    // The first word with this text on the page; a word at -1000 when none,
    // so that a missing word fails every position check.
    PdfWord first(const QString& text, int page = 1) const {
        for (const PdfWord& w : words)
            if (w.text == text && w.page == page) return w;
        return {page, text, -1000, -1000, -1000, -1000};
    }
    QStringList pageWords(int page) const {
        QStringList out;
        for (const PdfWord& w : words)
            if (w.page == page) out << w.text;
        return out;
    }
};

inline QString runTool(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    if (exitCode) *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline QString unescapeHtml(QString s) {
    s.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&apos;", "'");
    s.replace("&#39;", "'").replace("&amp;", "&");
    return s;
}

inline PdfText readPdfText(const QString& pdf) {
    PdfText out;
    const QString html = runTool("pdftotext", {"-bbox", pdf, "-"});
    static const QRegularExpression tag(
        R"re(<page width="([\d.]+)" height="([\d.]+)">|<word xMin="([\d.-]+)" yMin="([\d.-]+)" xMax="([\d.-]+)" yMax="([\d.-]+)">([^<]*)</word>)re");
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        auto m = it.next();
        if (!m.captured(1).isEmpty()) {
            out.pages.push_back({m.captured(1).toDouble(), m.captured(2).toDouble()});
        } else {
            out.words.push_back({int(out.pages.size()), unescapeHtml(m.captured(7)),
                                 m.captured(3).toDouble(), m.captured(4).toDouble(),
                                 m.captured(5).toDouble(), m.captured(6).toDouble()});
        }
    }
    return out;
}

// One page rendered at `dpi`, or a null image.
inline QImage renderPdfPage(const QString& pdf, int page, int dpi) {
    QTemporaryDir dir;
    const QString prefix = dir.filePath("page");
    runTool("pdftoppm", {"-r", QString::number(dpi), "-f", QString::number(page), "-l",
                         QString::number(page), "-png", "-singlefile", pdf, prefix});
    return QImage(prefix + ".png");
}

// The part `inches` of a page rendered at `dpi`; pixel (0, 0) is the area's
// top-left corner.
inline QImage renderPdfArea(const QString& pdf, int page, int dpi, const QRectF& inches) {
    QTemporaryDir dir;
    const QString prefix = dir.filePath("area");
    auto px = [&](double in) { return QString::number(qRound(in * dpi)); };
    runTool("pdftoppm",
            {"-r", QString::number(dpi), "-f", QString::number(page), "-l", QString::number(page),
             "-x", px(inches.left()), "-y", px(inches.top()), "-W", px(inches.width()), "-H",
             px(inches.height()), "-png", "-singlefile", pdf, prefix});
    return QImage(prefix + ".png");
}

// What zbarimg reads on a page rendered at `dpi`: "EAN-13:digits" lines.
inline QStringList decodeBarcodes(const QString& pdf, int page, int dpi = 300) {
    QTemporaryDir dir;
    const QString prefix = dir.filePath("page");
    runTool("pdftoppm", {"-r", QString::number(dpi), "-f", QString::number(page), "-l",
                         QString::number(page), "-png", "-singlefile", pdf, prefix});
    const QString out = runTool("zbarimg", {"-q", prefix + ".png"});
    QStringList codes = out.split('\n', Qt::SkipEmptyParts);
    codes.sort();
    return codes;
}

inline int pdfPageCount(const QString& pdf) {
    return static_cast<int>(readPdfText(pdf).pages.size());
}

} // namespace testsupport
