#pragma once
// Every file-open and file-save dialog goes through these two functions.
// Tests install a FileDialogRecorder that answers with a name it is given.
#include <QList>
#include <QString>
#include <functional>

class QWidget;

struct FileDialogRequest {
    bool save = false;
    QString caption;
    QString directory;
    QString filter;        // as passed (Qt form: "文件bmp (*.bmp);;...")
};

// An empty result means the dialog was cancelled.
QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter);
QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter);

// A filter written as "文件bmp|*.bmp|文件JPG|*.JPG" turned into Qt's form, each
// pattern matching its extension in any letter case (*.[bB][mM][pP]).
QString QtFilterFromPairs(const QString& pairs);

using FileDialogHandler = std::function<QString(const FileDialogRequest&)>;
void SetFileDialogHandler(FileDialogHandler handler);

class FileDialogRecorder {
public:
    FileDialogRecorder();
    ~FileDialogRecorder();
    void answerNext(const QString& fileName);   // queued answers, then "" (cancel)
    const QList<FileDialogRequest>& requests() const { return m_requests; }
private:
    QList<FileDialogRequest> m_requests;
    QList<QString> m_answers;
};
