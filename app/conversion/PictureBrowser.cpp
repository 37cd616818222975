#include "PictureBrowser.h"

DriveListBox::DriveListBox(QWidget *parent) : QComboBox(parent) {}
QString DriveListBox::drive() const { return currentText(); }
void DriveListBox::setDrive(const QString &) {}
QString DriveListBox::currentFolder(const QString &root) const { return m_currentFolders.value(root, root); }
void DriveListBox::rememberFolder(const QString &) {}
QString DriveListBox::driveOf(const QString &) { return QStringLiteral("/"); }
void DriveListBox::fillVolumes() {}

DirListBox::DirListBox(QWidget *parent) : QListWidget(parent) {}
QString DirListBox::path() const { return m_path; }
void DirListBox::setPath(const QString &path) { m_path = path; }
void DirListBox::Refresh() {}
void DirListBox::openEntry(const QModelIndex &) {}
void DirListBox::fill() {}

FileListBox::FileListBox(QWidget *parent) : QListWidget(parent) {}
QString FileListBox::path() const { return m_path; }
void FileListBox::setPath(const QString &path) { m_path = path; }
QString FileListBox::pattern() const { return m_pattern; }
void FileListBox::setPattern(const QString &pattern) { m_pattern = pattern; }
int FileListBox::ListCount() const { return count(); }
QString FileListBox::List(int index) const { return item(index) ? item(index)->text() : QString(); }
bool FileListBox::Selected(int index) const { return item(index) && item(index)->isSelected(); }
void FileListBox::setSelected(int, bool) {}
void FileListBox::Refresh() {}
