/*
 * Sends open and save requests down one path: an installed handler answers them, otherwise Qt's
 * file dialog is shown. A FileDialogRecorder puts itself in as that handler, notes each request
 * and answers from its queue. The handler is shared by the whole program, so it affects calls from
 * any window until it is cleared.
 */
#include "FileDialogs.h"

#include <QFileDialog>
#include <QStringList>

namespace {
FileDialogHandler g_handler;
FileDialogRecorder* g_recorder = nullptr;

// Characters without a case pair, such as digits and Chinese, pass unchanged: "*.jp2" becomes
// "*.[jJ][pP]2".
QString anyCase(const QString& pattern)
{
    QString out;
    for (const QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

QString run(bool save, QWidget* parent, const QString& caption, const QString& directory, const QString& filter)
{
    const FileDialogRequest request{save, caption, directory, filter};
    if (g_handler)
        return g_handler(request);
    // Qt's own dialog keeps the same behaviour on every desktop.
    const auto options = QFileDialog::DontUseNativeDialog;
    return save ? QFileDialog::getSaveFileName(parent, caption, directory, filter, nullptr, options)
                : QFileDialog::getOpenFileName(parent, caption, directory, filter, nullptr, options);
}
} // namespace

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter)
{
    return run(false, parent, caption, directory, filter);
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter)
{
    return run(true, parent, caption, directory, filter);
}

// "A|*.bmp;*.jpg" gives "A (*.[bB][mM][pP] *.[jJ][pP][gG])". A last part without a partner is
// dropped, and an empty input gives an empty filter.
QString QtFilterFromPairs(const QString& pairs)
{
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << anyCase(p.trimmed());
        filters << parts.at(i) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

void SetFileDialogHandler(FileDialogHandler handler)
{
    g_handler = std::move(handler);
}

FileDialogRecorder::FileDialogRecorder()
{
    g_recorder = this;
    SetFileDialogHandler([this](const FileDialogRequest& r) {
        m_requests << r;
        return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
    });
}

FileDialogRecorder::~FileDialogRecorder()
{
    // The handler captures this, so it must go with its recorder. A recorder that a later one has
    // replaced leaves the later one's handler alone.
    if (g_recorder == this) {
        SetFileDialogHandler({});
        g_recorder = nullptr;
    }
}

void FileDialogRecorder::answerNext(const QString& fileName)
{
    m_answers << fileName;
}
