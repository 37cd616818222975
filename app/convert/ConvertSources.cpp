/*
 * Turns the paths given to `skalvo convert` into batch pictures, each with a root folder, the
 * folder below that root and the file name. A Walker, shared by all the paths of one call, keeps
 * the canonical paths of the output folders to skip and of the folders already walked. So a folder
 * reached twice under recursion, through a link or by being given again, is walked only once.
 */
#include "ConvertSources.h"

#include "ConversionRules.h"
#include "PictureFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace convert {
namespace {

// What an earlier run with the beside rule wrote; never a source of a walk.
bool isResizedOutput(const QString &name)
{
    // The suffix match is case-sensitive. Only walk applies it, so a folder taken without
    // recursion still lists such files.
    return name.endsWith(QLatin1String("_Resized.jpg"));
}

class Walker {
public:
    explicit Walker(const SourceWalk &walk) : m_walk(walk)
    {
        // canonicalFilePath is empty for a folder that does not exist.
        if (!walk.intoFolder.isEmpty())
            m_skipped.insert(QFileInfo(walk.intoFolder).canonicalFilePath());
    }

    void takeFolder(const QString &root)
    {
        if (!m_walk.recursive) {
            for (const QString &name : batch::pictureFileNames(root))
                m_pictures.append({root, QString(), name});
            return;
        }
        // The subfolder output of each folder given is skipped only here, because a walk without
        // recursion never enters subfolders.
        if (!m_walk.subfolderName.isEmpty())
            m_skipped.insert(QFileInfo(conversion::joinPath(root, m_walk.subfolderName)).canonicalFilePath());
        walk(root, QString());
    }

    void takePicture(const QFileInfo &file)
    {
        // A picture given on its own has its folder as root and nothing below it.
        m_pictures.append({QDir::cleanPath(file.absolutePath()), QString(), file.fileName()});
    }

    QList<batch::Picture> pictures() const { return m_pictures; }

private:
    void walk(const QString &root, const QString &below)
    {
        const QString folder = below.isEmpty() ? root : conversion::joinPath(root, below);
        // A link back up the tree would walk for ever.
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        // The check is made before any picture of the folder is taken, so a repeated folder adds
        // nothing.
        if (m_visited.contains(canonical))
            return;
        m_visited.insert(canonical);
        for (const QString &name : batch::pictureFileNames(folder)) {
            if (!isResizedOutput(name))
                m_pictures.append({root, below, name});
        }
        for (const QString &name : batch::subfolderNames(folder)) {
            const QString subfolder = conversion::joinPath(folder, name);
            if (m_skipped.contains(QFileInfo(subfolder).canonicalFilePath()))
                continue;
            // below joins the names with "/", for example "a/b", so that the output can rebuild
            // the same structure under its own folder.
            walk(root, below.isEmpty() ? name : below + QLatin1Char('/') + name);
        }
    }

    const SourceWalk &m_walk;
    QSet<QString> m_skipped;
    QSet<QString> m_visited;
    QList<batch::Picture> m_pictures;
};

} // namespace

Sources collectPictures(const QStringList &paths, const SourceWalk &walk)
{
    Walker walker(walk);
    for (const QString &path : paths) {
        const QFileInfo given(path);
        if (given.isDir())
            walker.takeFolder(QDir::cleanPath(given.absoluteFilePath()));
        else if (given.isFile())
            walker.takePicture(given);
        else
            return {{}, QStringLiteral("There is no picture or folder \"%1\".").arg(path)};
    }
    return {walker.pictures(), {}};
}

} // namespace convert
