#include "com/ComponentRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

namespace com {

QString registryPath()
{
    const QString fromEnvironment = qEnvironmentVariable("SKALVO_COMPONENT_REGISTRY");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                        : QDir::currentPath();
    const QString beside = QDir(folder).filePath(QStringLiteral("components.ini"));
    // Installed as prefix/bin/<program>, the components and their registry lie
    // in prefix/lib/skalvo.
    const QString installed = QDir::cleanPath(folder + QStringLiteral("/../lib/skalvo/components.ini"));
    if (!QFileInfo::exists(beside) && QFileInfo::exists(installed))
        return installed;
    return beside;
}

QString RegistryEntry::value(const QString &key) const
{
    for (const auto &[name, value] : values) {
        if (name.compare(key, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

void RegistryEntry::set(const QString &key, const QString &value)
{
    for (auto &entry : values) {
        if (entry.first.compare(key, Qt::CaseInsensitive) == 0) {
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
    m_entries.clear();
    QFile file(m_path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("The component registry %1 could not be read: %2.")
                         .arg(QDir::toNativeSeparators(m_path), file.errorString());
        return false;
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    RegistryEntry *current = nullptr;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            m_entries.append(RegistryEntry{line.mid(1, line.size() - 2).trimmed(), {}});
            current = &m_entries.last();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (current && equals > 0)
            current->set(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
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
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (error)
            *error = QStringLiteral("The component registry %1 could not be written: %2.")
                         .arg(QDir::toNativeSeparators(m_path), file.errorString());
        return false;
    }
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    out << "; Components that can be created by their programmatic identifier.\n";
    out << "; Written by the libraries' registration; library paths are relative to this folder.\n";
    for (const RegistryEntry &entry : m_entries) {
        out << "\n[" << entry.progId << "]\n";
        for (const auto &[key, value] : entry.values)
            out << key << '=' << value << '\n';
    }
    out.flush();
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("The component registry %1 could not be written: %2.")
                         .arg(QDir::toNativeSeparators(m_path), file.errorString());
        return false;
    }
    return true;
}

const RegistryEntry *ComponentRegistry::find(const QString &progId) const
{
    for (const RegistryEntry &entry : m_entries) {
        if (entry.progId.compare(progId, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

void ComponentRegistry::put(const RegistryEntry &entry)
{
    const QUuid clsid = entry.clsid();
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const RegistryEntry &old = m_entries.at(i);
        if (old.progId.compare(entry.progId, Qt::CaseInsensitive) == 0
            || (!clsid.isNull() && old.clsid() == clsid)) {
            m_entries[i] = entry;
            // A class that changed its identifier may have left a second entry.
            for (qsizetype j = m_entries.size() - 1; j > i; --j) {
                const RegistryEntry &other = m_entries.at(j);
                if (other.progId.compare(entry.progId, Qt::CaseInsensitive) == 0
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
    return QDir::cleanPath(QFileInfo(m_path).absoluteDir().absoluteFilePath(stored));
}

} // namespace com
