/*
 * Holds the component registry as a list of RegistryEntry values, one per section of a profile
 * file. load() replaces the list from the file. find(), put() and removeClass() change it only in
 * memory. save() writes the whole list back, or removes the file when the list is empty. Library
 * paths are kept relative to the registry file's folder.
 */
#include "com/ComponentRegistry.h"

#include "InstalledLayout.h"
#include "ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace com {

QString registryPath()
{
    const QString fromEnvironment = qEnvironmentVariable("SKALVO_COMPONENT_REGISTRY");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString folder = layout::programFolder();
    const QString beside = QDir(folder).filePath(QStringLiteral("components.ini"));
    const QString installed = QDir(layout::installedLibraryFolder(folder)).filePath(QStringLiteral("components.ini"));
    // The installed file is used only when none lies beside the program. Otherwise the path beside
    // it is returned even if that file is absent, so a first registration creates it there.
    if (!QFileInfo::exists(beside) && QFileInfo::exists(installed))
        return installed;
    return beside;
}

QString RegistryEntry::value(const QString &key) const
{
    // A missing key and an empty value both give the empty text.
    for (const auto &[name, value] : values) {
        if (profile::sameName(name, key))
            return value;
    }
    return {};
}

void RegistryEntry::set(const QString &key, const QString &value)
{
    // Updating in place keeps the key's position in file order.
    for (auto &entry : values) {
        if (profile::sameName(entry.first, key)) {
            entry.second = value;
            return;
        }
    }
    values.append({key, value});
}

QUuid RegistryEntry::clsid() const
{
    return QUuid::fromString(value(QString::fromLatin1(ComponentRegistry::ClsidKey)));
}

ComponentRegistry::ComponentRegistry(QString path)
    : m_path(std::move(path))
{
}

bool ComponentRegistry::load(QString *error)
{
    // The list is cleared first, so a failed load leaves an empty registry.
    m_entries.clear();
    profile::Document document;
    if (!document.load(m_path)) {
        if (error)
            *error = QStringLiteral("The component registry %1 could not be read.").arg(QDir::toNativeSeparators(m_path));
        return false;
    }
    for (const QString &progId : document.sections())
        m_entries.append(RegistryEntry{progId, document.values(progId)});
    return true;
}

bool ComponentRegistry::save(QString *error) const
{
    if (m_entries.isEmpty()) {
        if (QFile::exists(m_path) && !QFile::remove(m_path)) {
            if (error)
                *error = QStringLiteral("The component registry %1 could not be removed.")
                             .arg(QDir::toNativeSeparators(m_path));
            return false;
        }
        return true;
    }
    profile::Document document;
    document.setContents("; Components that can be created by their programmatic identifier.\n"
                         "; Written by the libraries' registration; library paths are relative to this folder.\n");
    bool storable = true;
    for (const RegistryEntry &entry : m_entries) {
        for (const auto &[key, value] : entry.values)
            storable = document.setValue(entry.progId, key, value) && storable;
    }
    // A name or value that would not read back is refused rather than
    // written as something else.
    if (!storable || !document.save(m_path)) {
        if (error)
            *error = QStringLiteral("The component registry %1 could not be written.").arg(QDir::toNativeSeparators(m_path));
        return false;
    }
    return true;
}

const RegistryEntry *ComponentRegistry::find(const QString &progId) const
{
    // The pointer holds only until the next load, put or removeClass.
    for (const RegistryEntry &entry : m_entries) {
        if (profile::sameName(entry.progId, progId))
            return &entry;
    }
    return nullptr;
}

void ComponentRegistry::put(const RegistryEntry &entry)
{
    const QUuid clsid = entry.clsid();
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const RegistryEntry &old = m_entries.at(i);
        // A null class identifier takes no part in the match, since all entries lacking one would
        // match.
        if (profile::sameName(old.progId, entry.progId)
            || (!clsid.isNull() && old.clsid() == clsid)) {
            // Example: with entries A (CLSID X) and B, putting B with CLSID X turns index 0 into
            // B, and the loop below drops the old B.
            m_entries[i] = entry;
            // A class that changed its identifier may have left a second entry.
            for (qsizetype j = m_entries.size() - 1; j > i; --j) {
                const RegistryEntry &other = m_entries.at(j);
                if (profile::sameName(other.progId, entry.progId)
                    || (!clsid.isNull() && other.clsid() == clsid))
                    m_entries.removeAt(j);
            }
            return;
        }
    }
    m_entries.append(entry);
}

bool ComponentRegistry::removeClass(const QUuid &clsid)
{
    const qsizetype before = m_entries.size();
    m_entries.removeIf([&](const RegistryEntry &entry) { return entry.clsid() == clsid; });
    return m_entries.size() != before;
}

QString ComponentRegistry::storedLibraryPath(const QString &absoluteLibrary) const
{
    const QDir folder = QFileInfo(m_path).absoluteDir();
    const QString relative = folder.relativeFilePath(QFileInfo(absoluteLibrary).absoluteFilePath());
    // Example: with the registry in /opt/app, /opt/app/lib/x.so is stored as lib/x.so, while
    // /usr/lib/x.so climbs out with ../ and stays absolute.
    if (relative.startsWith(QStringLiteral("../")) || relative == QStringLiteral("..")
        || QDir::isAbsolutePath(relative))
        return QFileInfo(absoluteLibrary).absoluteFilePath();
    return relative;
}

QString ComponentRegistry::libraryOf(const RegistryEntry &entry) const
{
    const QString stored = entry.value(QString::fromLatin1(LibraryKey));
    if (stored.isEmpty())
        return {};
    // An absolute stored path passes through unchanged; cleanPath removes . and .. parts.
    return QDir::cleanPath(QFileInfo(m_path).absoluteDir().absoluteFilePath(stored));
}

} // namespace com
