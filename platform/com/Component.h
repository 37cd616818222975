#pragma once
// The contract between the application, its tools and the component libraries
// it loads by name. Header only: a component library includes it and links
// nothing of the application. The shapes follow in-process automation
// components: a library exports a class factory per class identifier, objects
// are reached late bound through dispatch identifiers, and a control is
// hosted by a container that answers ambient properties and keeps a property
// bag.

#include <QString>
#include <QUuid>
#include <QVariant>
#include <QtPlugin>

#include <cstdint>
#include <memory>

class QDialog;
class QWidget;

namespace com {

using HResult = std::int32_t;
using DispId = std::int32_t;

inline constexpr HResult S_OK = 0;
inline constexpr HResult S_FALSE = 1;
inline constexpr HResult E_FAIL = static_cast<HResult>(0x80004005u);
inline constexpr HResult E_NOINTERFACE = static_cast<HResult>(0x80004002u);
inline constexpr HResult E_INVALIDARG = static_cast<HResult>(0x80070057u);
inline constexpr HResult E_OUTOFMEMORY = static_cast<HResult>(0x8007000Eu);
inline constexpr HResult CLASS_E_CLASSNOTAVAILABLE = static_cast<HResult>(0x80040111u);
inline constexpr HResult REGDB_E_CLASSNOTREG = static_cast<HResult>(0x80040154u);
inline constexpr HResult SELFREG_E_CLASS = static_cast<HResult>(0x80040201u);
inline constexpr HResult DISP_E_UNKNOWNNAME = static_cast<HResult>(0x80020006u);
inline constexpr HResult DISP_E_MEMBERNOTFOUND = static_cast<HResult>(0x80020003u);
inline constexpr HResult DISP_E_BADPARAMCOUNT = static_cast<HResult>(0x8002000Eu);
inline constexpr HResult DISP_E_TYPEMISMATCH = static_cast<HResult>(0x80020005u);
inline constexpr HResult DISP_E_OVERFLOW = static_cast<HResult>(0x8002000Au);
inline constexpr HResult DISP_E_EXCEPTION = static_cast<HResult>(0x80020009u);
// First code of the object-defined range: what a control raises after it has
// shown its own error message.
inline constexpr HResult E_OBJECT_DEFINED = static_cast<HResult>(0x80040000u);

inline constexpr bool failed(HResult hr) { return hr < 0; }
inline constexpr bool succeeded(HResult hr) { return hr >= 0; }

inline constexpr DispId DISPID_ABOUTBOX = -552;
inline constexpr DispId DISPID_AMBIENT_USERMODE = -709;

enum class InvokeKind { Method = 1, PropertyGet = 2, PropertyPut = 4 };

// What a failed call tells its caller besides the status.
struct ExcepInfo {
    HResult scode = 0;
    QString source;
    QString description;
};

// Every object handed out by a component library. queryInterface answers the
// interface names below (Interface::IID) with a pointer into the same object,
// or nullptr.
class IUnknown {
public:
    virtual ~IUnknown() = default;
    virtual void *queryInterface(const char *iid) = 0;
};

// Late binding: members by name or dispatch identifier. Arguments are passed
// by reference, as automation does; a method may write back into them.
class IDispatch : public IUnknown {
public:
    static constexpr const char *IID = "IDispatch";
    // Names are matched regardless of case.
    virtual HResult getIdOfName(const QString &name, DispId *id) = 0;
    virtual HResult invoke(DispId id, InvokeKind kind, QVariantList &args, QVariant *result,
                           ExcepInfo *error) = 0;
};

// Objects are reference counted: the last shared pointer to let go releases it.
using ObjectPtr = std::shared_ptr<IUnknown>;

template <class Interface>
Interface *query(const ObjectPtr &object)
{
    return object ? static_cast<Interface *>(object->queryInterface(Interface::IID)) : nullptr;
}

// ---- Control hosting ------------------------------------------------------

// The container's side, as a control sees it.
class IControlSite {
public:
    virtual ~IControlSite() = default;
    // An ambient property such as DISPID_AMBIENT_USERMODE; an invalid
    // QVariant when the container does not know it.
    virtual QVariant ambientProperty(DispId id) = 0;
    // A property of the control changed; the container's stored form is out of date.
    virtual void onChanged(const QString &propertyName) = 0;
    // An event of the control's event interface, raised synchronously.
    virtual void fireEvent(DispId id, const QVariantList &args) = 0;
};

// The container's property store. Names are matched regardless of case.
class IPropertyBag {
public:
    virtual ~IPropertyBag() = default;
    // In: *value holds the default. Out: the stored value, or the default
    // when the bag lacks the name.
    virtual HResult read(const QString &name, QVariant *value) = 0;
    // A value equal to its default is left out of the bag.
    virtual HResult write(const QString &name, const QVariant &value, const QVariant &defaultValue) = 0;
};

// What a container drives on a control besides its dispatch interface. The
// container gives the control's window its place inside a form; the control
// reacts to that window's show and resize itself.
class IControl : public IUnknown {
public:
    static constexpr const char *IID = "IControl";
    virtual void setClientSite(IControlSite *site) = 0;
    // The control's own window, owned by the control until the container
    // reparents it into a form.
    virtual QWidget *window() = 0;
    virtual HResult initProperties() = 0;
    virtual HResult readProperties(IPropertyBag &bag) = 0;
    virtual HResult writeProperties(IPropertyBag &bag) = 0;
};

// ---- The host's dialogs ---------------------------------------------------

enum class MessageIcon { None = 0, Information = 1, Warning = 2, Critical = 3 };

// The modal things a component shows, answered by the host that loaded it:
// the host hands the same to every library it loads, so that whoever answers
// the host's message boxes (a person, a test standing in for one, or the
// command line's error stream) answers the component's too.
class IHostDialogs {
public:
    virtual ~IHostDialogs() = default;
    // A modal message box with one OK button.
    virtual void showMessage(QWidget *parent, const QString &title, const QString &text, MessageIcon icon) = 0;
    // Runs a dialog modally and returns its result code.
    virtual int execModal(QDialog &dialog) = 0;
};

// ---- Library exports ------------------------------------------------------

class IClassFactory {
public:
    virtual ~IClassFactory() = default;
    virtual HResult createInstance(ObjectPtr *object, ExcepInfo *error) = 0;
    virtual HResult lockServer(bool lock) = 0;
};
using ClassFactoryPtr = std::shared_ptr<IClassFactory>;

struct RegistrationContext {
    QString registryFile; // the component registry to write
    QString libraryFile;  // absolute path of the library being registered
};

// The root object of every component library (its Qt plugin instance).
class IComponentLibrary {
public:
    virtual ~IComponentLibrary() = default;
    virtual HResult DllGetClassObject(const QUuid &clsid, ClassFactoryPtr *factory) = 0;
    virtual HResult DllCanUnloadNow() = 0;
    virtual HResult DllRegisterServer(const RegistrationContext &context) = 0;
    virtual HResult DllUnregisterServer(const RegistrationContext &context) = 0;
    // The host's dialogs, kept until the library is unloaded (the host's
    // lives as long as the host); null: the library shows its own.
    virtual void setHostDialogs(IHostDialogs *dialogs) = 0;
};

} // namespace com

#define SKALVO_COMPONENT_LIBRARY_IID "org.orvek.skalvo.IComponentLibrary/2.0"
Q_DECLARE_INTERFACE(com::IComponentLibrary, SKALVO_COMPONENT_LIBRARY_IID)
