/*
 * Resolves a stored photo name to a file in the photo directory and shows it in a label, with a
 * placeholder for when no image results. LoadPhoto takes its path from PhotoPathFor and falls back
 * to ClearPhoto on failure; both accept null labels.
 */
#include "Photo.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

#include "ConnString.h"

QString PhotoPathFor(const QString& storedName)
{
    // Only the last part of the name: a stored value never leaves pic/.
    QString name = storedName;
    // Both kinds of separator count on every platform: "a\b/c.jpg" gives "c.jpg", while "a/"
    // leaves an empty name and so an empty path.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return QDir::toNativeSeparators(QDir(QDir::fromNativeSeparators(PhotoDirPath())).filePath(name));
}

void ClearPhoto(QLabel* box, QLabel* placeholder)
{
    if (box)
        box->clear();
    if (placeholder)
        placeholder->show();
}

bool LoadPhoto(QLabel* box, QLabel* placeholder, const QString& storedName, QString* triedPath)
{
    const QString path = PhotoPathFor(storedName);
    if (triedPath)
        *triedPath = path.isEmpty() ? PhotoDirPath() : path;
    QImage image;
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        QImageReader reader(path);
        // The content decides the format, so a PNG stored under a .jpg name still loads.
        reader.setDecideFormatFromContent(true);
        image = reader.read();
    }
    if (image.isNull()) {
        ClearPhoto(box, placeholder);
        return false;
    }
    if (box) {
        box->setScaledContents(true);
        box->setPixmap(QPixmap::fromImage(image));
    }
    if (placeholder)
        placeholder->hide();
    return true;
}
