#pragma once
// The component registry file: one section per registered class, named by its
// programmatic identifier, holding the class identifier, the library file and
// the rest of the class's registration data as key=value lines.

#include <QList>
#include <QPair>
#include <QString>
#include <QUuid>

namespace com {

// The component registry file: $SKALVO_COMPONENT_REGISTRY when set, else
// "components.ini" in the folder of the running executable, else (installed
// as prefix/bin/<program>) prefix/lib/skalvo/components.ini when that exists.
QString registryPath();

struct RegistryEntry {
    QString progId;
    QList<QPair<QString, QString>> values; // in file order

    QString value(const QString &key) const;
    void set(const QString &key, const QString &value);
    QUuid clsid() const;
};

class ComponentRegistry {
public:
    explicit ComponentRegistry(QString path);

    const QString &path() const { return m_path; }

    // A missing file reads as an empty registry.
    bool load(QString *error);
    // Writes the whole file atomically; removes it when no entry is left.
    bool save(QString *error) const;

    const QList<RegistryEntry> &entries() const { return m_entries; }
    // Programmatic identifiers are matched regardless of case.
    const RegistryEntry *find(const QString &progId) const;
    // Replaces any entry of the same identifier or class identifier.
    void put(const RegistryEntry &entry);
    // Returns whether an entry was removed.
    bool removeClass(const QUuid &clsid);

    // The library path as stored: relative to the registry's folder when the
    // library lies inside it, so that the folder may move as a whole.
    QString storedLibraryPath(const QString &absoluteLibrary) const;
    // The absolute library path of an entry; empty when none is recorded.
    QString libraryOf(const RegistryEntry &entry) const;

    static constexpr const char *ClassKey = "Class";
    static constexpr const char *ClsidKey = "CLSID";
    static constexpr const char *LibraryKey = "InprocServer";
    static constexpr const char *DescriptionKey = "Description";
    static constexpr const char *TypeLibKey = "TypeLib";
    static constexpr const char *TypeLibVersionKey = "TypeLibVersion";
    static constexpr const char *InterfaceKey = "Interface";
    static constexpr const char *EventsKey = "Events";
    static constexpr const char *ControlKey = "Control";
    static constexpr const char *MiscStatusKey = "MiscStatus";
    static constexpr const char *ToolboxBitmapKey = "ToolboxBitmap";

private:
    QString m_path;
    QList<RegistryEntry> m_entries;
};

} // namespace com
