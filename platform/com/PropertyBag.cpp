/*
 * Implements an in-memory property bag as an ordered list of name/value pairs, searched linearly
 * with case-insensitive names. write() and read() pair up so that a value equal to its default is
 * never stored, and it reads back as whatever default the caller placed in *value.
 */
#include "com/ControlHost.h"

#include "com/Variants.h"

namespace com {

PropertyBag::PropertyBag(const QList<QPair<QString, QVariant>> &entries)
    : m_entries(entries)
{
}

HResult PropertyBag::read(const QString &name, QVariant *value)
{
    for (const auto &[stored, storedValue] : m_entries) {
        if (stored.compare(name, Qt::CaseInsensitive) == 0) {
            *value = storedValue;
            return S_OK;
        }
    }
    return S_OK; // *value keeps the default the caller passed in
}

HResult PropertyBag::write(const QString &name, const QVariant &value, const QVariant &defaultValue)
{
    const auto sameName = [&](const QPair<QString, QVariant> &entry) {
        return entry.first.compare(name, Qt::CaseInsensitive) == 0;
    };
    if (sameValue(value, defaultValue)) {
        // Writing the default erases any stored entry. For example, writing forecolor equal to its
        // default leaves no forecolor entry.
        m_entries.removeIf(sameName);
        return S_OK;
    }
    for (auto &entry : m_entries) {
        if (sameName(entry)) {
            // The name keeps the spelling it was first written with.
            entry.second = value;
            return S_OK;
        }
    }
    m_entries.append({name, value});
    return S_OK;
}

bool PropertyBag::contains(const QString &name) const
{
    for (const auto &entry : m_entries) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QVariant PropertyBag::value(const QString &name) const
{
    for (const auto &[stored, storedValue] : m_entries) {
        if (stored.compare(name, Qt::CaseInsensitive) == 0)
            return storedValue;
    }
    return {};
}

QStringList PropertyBag::names() const
{
    QStringList result;
    for (const auto &entry : m_entries)
        result.append(entry.first);
    return result;
}

} // namespace com
