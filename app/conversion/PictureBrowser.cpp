/*
 * Builds the three browser controls on Qt's combo box and list widgets. DriveListBox lists mounted
 * volume roots and remembers one folder per root. DirListBox shows the chain of folders from its
 * root down to its path, then that path's subfolders, and emits Change only when the path moves.
 * FileListBox lists the picture files of its path and answers index-based queries about them.
 * Paths are cleaned to absolute form first, so comparisons and the per-root map agree on one
 * spelling.
 */
#include "PictureBrowser.h"

#include "BrowserAccessibility.h"
#include "FilePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QStyle>

namespace {

QString cleanFolder(const QString &path)
{
    // Makes a relative path absolute against the working folder and removes '.', '..' and doubled
    // separators.
    return QDir::cleanPath(QDir(path).absolutePath());
}

bool isWithin(const QString &path, const QString &root)
{
    if (root.isEmpty())
        return false;
    // The '/' root is handled apart because root + '/' would be '//'. Example: /media/usb contains
    // /media/usb/a but not /media/usbx; an empty root contains nothing.
    if (path == root || root == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path.startsWith(root + QLatin1Char('/'));
}

QStringList volumeRoots()
{
    QStringList roots;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        // Invalid, unready and repeated roots are skipped.
        if (volume.isValid() && volume.isReady() && !roots.contains(volume.rootPath()))
            roots << volume.rootPath();
    }
    // '/' is taken out before sorting and put first, so it heads the list even when no volume
    // reports it.
    roots.removeAll(QStringLiteral("/"));
    roots.sort(Qt::CaseInsensitive);
    roots.prepend(QStringLiteral("/"));
    return roots;
}

// The list has no indentation of its own; leading spaces show the depth.
QString indented(const QString &name, int level)
{
    // Three spaces per level: level 2 puts six spaces before the name.
    return QString(level * 3, QLatin1Char(' ')) + name;
}

// Each folder entry's full path is stored under this role.
constexpr int PathRole = Qt::UserRole;

} // namespace

// ---- DriveListBox ---------------------------------------------------------

DriveListBox::DriveListBox(QWidget *parent) : QComboBox(parent)
{
    browseraccess::install();
    fillVolumes();
    const QString workingFolder = cleanFolder(QDir::currentPath());
    // setDrive adds the root as an item when fillVolumes did not list it, so the working folder's
    // volume can be chosen.
    setDrive(driveOf(workingFolder));
    rememberFolder(workingFolder);
    // Connected last, so filling the box and choosing its drive in the constructor emit no Change.
    connect(this, &QComboBox::currentIndexChanged, this, &DriveListBox::Change);
}

QString DriveListBox::drive() const
{
    return currentText();
}

void DriveListBox::setDrive(const QString &root)
{
    int index = findText(root);
    if (index < 0) {
        addItem(root);
        index = count() - 1;
    }
    setCurrentIndex(index);
}

QString DriveListBox::currentFolder(const QString &root) const
{
    // A root with no remembered folder gives the root itself.
    return m_currentFolders.value(root, root);
}

void DriveListBox::rememberFolder(const QString &folder)
{
    const QString clean = cleanFolder(folder);
    // The chosen drive is preferred while the folder lies within it, so a folder on a volume
    // mounted below that drive is still filed under the drive shown in the box.
    const QString root = isWithin(clean, drive()) ? drive() : driveOf(clean);
    m_currentFolders.insert(root, clean);
}

QString DriveListBox::driveOf(const QString &path)
{
    const QStorageInfo volume(path);
    // A path with no volume maps to '/'.
    return volume.isValid() ? volume.rootPath() : QStringLiteral("/");
}

void DriveListBox::showPopup()
{
    // Volumes come and go while the program runs; offer the ones there now.
    const QString chosen = drive();
    {
        // Rebuilding the items would otherwise emit currentIndexChanged, and so Change, although
        // the chosen drive stays the same.
        const QSignalBlocker quiet(this);
        fillVolumes();
        // A volume no longer mounted is added back as an item, so the choice stays.
        setDrive(chosen);
    }
    QComboBox::showPopup();
}

void DriveListBox::fillVolumes()
{
    clear();
    addItems(volumeRoots());
}

// ---- DirListBox -----------------------------------------------------------

DirListBox::DirListBox(QWidget *parent) : QListWidget(parent)
{
    browseraccess::install();
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The style's open and closed folder pictures differ in natural size.
    setIconSize(QSize(16, 16));
    connect(this, &QAbstractItemView::activated, this, &DirListBox::openEntry);
    setPath(QDir::currentPath());
}

QString DirListBox::path() const
{
    return m_path;
}

void DirListBox::setPath(const QString &path)
{
    const QString clean = cleanFolder(path);
    // A folder that is not a readable, enterable directory is ignored; path, root and list stay as
    // they were.
    if (!canOpen(clean))
        return;
    // The root moves only when the new path leaves it, so moving within a drive keeps the chain
    // rooted where it was.
    if (!isWithin(clean, m_root))
        m_root = DriveListBox::driveOf(clean);
    const bool changed = clean != m_path;
    m_path = clean;
    fill();
    if (changed)
        emit Change();
}

void DirListBox::Refresh()
{
    fill();
}

bool DirListBox::canOpen(const QString &path)
{
    const QFileInfo info(path);
    // On directories the executable permission is the right to enter them.
    return info.isDir() && info.isReadable() && info.isExecutable();
}

void DirListBox::openEntry(const QModelIndex &index)
{
    // activated comes from a double click or Enter; PathRole holds the entry's full path.
    setPath(index.data(PathRole).toString());
}

void DirListBox::fill()
{
    clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirIcon);

    int level = 0;
    QString chainPath = m_root;
    auto addEntry = [this](const QIcon &icon, const QString &text, const QString &fullPath) {
        auto *entry = new QListWidgetItem(icon, text, this);
        entry->setData(PathRole, fullPath);
        entry->setToolTip(fullPath);
        // Read by its own name, without the spaces that show the depth; the
        // path tells where it lies.
        entry->setData(Qt::AccessibleTextRole, fullPath == m_root ? m_root : QFileInfo(fullPath).fileName());
        entry->setData(Qt::AccessibleDescriptionRole, fullPath);
        return entry;
    };

    QListWidgetItem *current = addEntry(openIcon, m_root, m_root);
    // Example: root /home and path /home/a/b give 'a/b': entries /home, '   a' and '      b', with
    // b current and b's subfolders at level 3. A path equal to the root gives '.', leaving only
    // the root entry before the subfolders.
    const QString below = QDir(m_root).relativeFilePath(m_path);
    if (below != QLatin1String(".")) {
        for (const QString &name : below.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            chainPath = QDir(chainPath).filePath(name);
            current = addEntry(openIcon, indented(name, ++level), chainPath);
        }
    }

    const QDir folder(m_path);
    for (const QString &name : batch::subfolderNames(m_path))
        addEntry(closedIcon, indented(name, level + 1), folder.filePath(name));

    // The last chain entry, the path itself, becomes current.
    setCurrentItem(current);
}

// ---- FileListBox ----------------------------------------------------------

FileListBox::FileListBox(QWidget *parent)
    : QListWidget(parent)
{
    browseraccess::install();
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setPath(QDir::currentPath());
}

QString FileListBox::path() const
{
    return m_path;
}

void FileListBox::setPath(const QString &path)
{
    // The folder is not checked here; Refresh lists whatever pictureFiles finds in it.
    m_path = cleanFolder(path);
    Refresh();
}

int FileListBox::ListCount() const
{
    return count();
}

QString FileListBox::List(int index) const
{
    const QListWidgetItem *entry = item(index);
    return entry ? entry->text() : QString();
}

filepath::Path FileListBox::FileName(int index) const
{
    const batch::FolderEntry *file = File(index);
    return file ? file->name : filepath::Path();
}

const batch::FolderEntry *FileListBox::File(int index) const
{
    // Out-of-range indexes give null, so FileName gives an empty Path, as List gives an empty
    // text.
    return index >= 0 && std::size_t(index) < m_files.size() ? &m_files[std::size_t(index)] : nullptr;
}

bool FileListBox::Selected(int index) const
{
    const QListWidgetItem *entry = item(index);
    return entry && entry->isSelected();
}

void FileListBox::setSelected(int index, bool selected)
{
    if (QListWidgetItem *entry = item(index))
        entry->setSelected(selected);
}

void FileListBox::Refresh()
{
    clear();
    // The folder as the window names it (text); its files by their bytes.
    m_files = batch::pictureFiles(filepath::Path::fromText(m_path));
    // One item per entry, in m_files' order; File and FileName rely on the two sharing indexes.
    for (const batch::FolderEntry &file : m_files)
        new QListWidgetItem(file.name.shown(), this);
}
