#pragma once
// The three lists the user finds pictures with: the mounted volumes, the
// folders of the chosen volume and the picture files of the current folder.

#include "PictureFiles.h"

#include <QComboBox>
#include <QHash>
#include <QListWidget>
#include <QString>

// The machine's mounted volumes by root path, "/" first.
class DriveListBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveListBox(QWidget *parent = nullptr);

    QString drive() const;
    // Chooses the volume holding root (added to the list when it is missing).
    void setDrive(const QString &root);

    // The folder that was last current on a volume; the volume's root when none was.
    QString currentFolder(const QString &root) const;
    void rememberFolder(const QString &folder);

    // The root path of the mounted volume that holds path.
    static QString driveOf(const QString &path);

    void showPopup() override;

signals:
    // The chosen volume changed.
    void Change();

private:
    void fillVolumes();

    QHash<QString, QString> m_currentFolders;
};

// The chain of folders from the volume's root down to the current folder,
// then the current folder's subfolders. Double-click or Enter opens a folder.
class DirListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirListBox(QWidget *parent = nullptr);

    // Full path without a trailing separator, except the root "/".
    QString path() const;
    // A folder that does not exist or cannot be read is ignored.
    void setPath(const QString &path);
    // Reads the current folder's subfolders again.
    void Refresh();

    // Whether setPath would open path.
    static bool canOpen(const QString &path);

signals:
    // The current folder changed.
    void Change();

private:
    void openEntry(const QModelIndex &index);
    void fill();

    QString m_path;
    QString m_root;
};

// The picture files of one folder, several selectable at once.
class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget *parent = nullptr);

    // The files listed, matched regardless of case.
    static constexpr QLatin1String Pattern = batch::PicturePattern;

    QString path() const;
    void setPath(const QString &path);

    int ListCount() const;
    // The entry as shown: a name's bytes that are not UTF-8 escaped (\xE4).
    QString List(int index) const;
    // The file's own name, its bytes: what the batch opens.
    filepath::Path FileName(int index) const;
    // The entry as the folder listed it (name, identity); null past the end.
    const batch::FolderEntry *File(int index) const;
    bool Selected(int index) const;
    void setSelected(int index, bool selected);
    // Reads the folder again; the selection is dropped.
    void Refresh();

private:
    QString m_path;
    std::vector<batch::FolderEntry> m_files; // the entries, in the list's order
};
