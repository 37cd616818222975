#pragma once
// The container side of control hosting: gives a control its own window
// inside a form, answers ambient properties, receives property-change
// notifications and events, and keeps the control's stored properties.

#include "com/Component.h"

#include <QObject>
#include <QPointer>
#include <QRect>

namespace com {

// A property bag kept in memory: names matched regardless of case, a value
// equal to its default left out on write, a missing name read as its default.
class PropertyBag : public IPropertyBag {
public:
    PropertyBag() = default;
    // Entries given by the container's stored form, e.g. {"forecolor", 0x80FF}.
    explicit PropertyBag(const QList<QPair<QString, QVariant>> &entries);
    HResult read(const QString &name, QVariant *value) override;
    HResult write(const QString &name, const QVariant &value, const QVariant &defaultValue) override;
    bool contains(const QString &name) const;
    QVariant value(const QString &name) const;
    QStringList names() const; // in the order first written
private:
    QList<QPair<QString, QVariant>> m_entries;
};

class ControlHost : public QObject, public IControlSite {
    Q_OBJECT
public:
    // Creates the control by progId. On failure control() is null and error() says why.
    ControlHost(const QString &progId, QWidget *form, const QRect &geometry, bool userMode = true);
    ~ControlHost() override;

    // Initialise from a stored form (ReadProperties), or as new (InitProperties) when bag is null.
    HResult load(IPropertyBag *bag);
    HResult save(IPropertyBag &bag);

    const ObjectPtr &control() const { return m_control; }
    QWidget *window() const;
    QString error() const { return m_error; }

    HResult put(DispId id, const QVariant &value, ExcepInfo *error = nullptr);

    // Lets go of the control before the host goes: the control terminates
    // and its window leaves the form.
    void release();

    // IControlSite
    QVariant ambientProperty(DispId id) override;
    void onChanged(const QString &propertyName) override;
    void fireEvent(DispId id, const QVariantList &args) override;

signals:
    void propertyChanged(const QString &name);
    void eventFired(com::DispId id, const QVariantList &args);

private:
    ObjectPtr m_control;
    QPointer<QWidget> m_window;
    QString m_error;
    bool m_userMode = true;
};

} // namespace com
