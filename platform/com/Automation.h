#pragma once
// The client side of components by name: create an object by its
// programmatic identifier through the component registry, and reach its
// members late bound.

#include "com/Component.h"

namespace com {

struct Created {
    ObjectPtr object;
    QString error; // one readable sentence naming what was missing; empty on success
    explicit operator bool() const { return object != nullptr; }
};

// Finds progId in the registry, loads its library, hands the library the
// installed host dialogs, asks its class factory for the class and creates an
// instance. Never throws, never crashes on a missing or broken library.
Created createObject(const QString &progId);

// The dialogs createObject hands every component library, so that a
// component's message boxes and modal dialogs are answered as this program's
// are: the window installs its dialog seam (DialogBridge.h), the command line
// writes them to its standard error. The program installs them before it
// creates a component; they live as long as the program, since a library
// keeps them. None at first: a library then shows its own.
void installHostDialogs(IHostDialogs *dialogs);
IHostDialogs *installedHostDialogs();

HResult putProperty(const ObjectPtr &object, DispId id, const QVariant &value, ExcepInfo *error = nullptr);
HResult getProperty(const ObjectPtr &object, DispId id, QVariant *value, ExcepInfo *error = nullptr);
HResult putPropertyByName(const ObjectPtr &object, const QString &name, const QVariant &value,
                          ExcepInfo *error = nullptr);
HResult getPropertyByName(const ObjectPtr &object, const QString &name, QVariant *value,
                          ExcepInfo *error = nullptr);
// Calls a method by name; args are passed by reference.
HResult callMethod(const ObjectPtr &object, const QString &name, QVariantList &args, QVariant *result,
                   ExcepInfo *error = nullptr);
// Calls a method by its dispatch identifier, without asking for its name first.
HResult callMethod(const ObjectPtr &object, DispId id, QVariantList &args, QVariant *result,
                   ExcepInfo *error = nullptr);

// A readable sentence for a failed call: the description when there is one,
// else the status in hexadecimal with its usual meaning.
QString describeFailure(HResult hr, const ExcepInfo &error);

} // namespace com
