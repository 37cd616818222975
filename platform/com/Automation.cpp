/*
 * Creates components by programmatic identifier and reaches their members late bound. createObject
 * goes from the registry entry to the class identifier, the library file, the loaded plugin, its
 * class factory and finally an instance, and stops with a sentence at the first step that fails.
 * Loaders are kept per library path until the process ends. The installed host dialogs are handed
 * to each library as it is reached. The property and method helpers all go through invokeById or
 * invokeByName, which ask for IDispatch and fill the caller's ExcepInfo, when given, with a
 * readable failure.
 */
#include "com/Automation.h"

#include "com/ComponentRegistry.h"
#include "com/Variants.h"

#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

#include <atomic>
#include <map>
#include <memory>

namespace com {
namespace {

// Libraries stay loaded for the life of the process: objects and their
// deleters live in the library's code, so it is never unloaded under them.
QPluginLoader &loaderFor(const QString &libraryPath)
{
    // One loader per library path, made on first request; a second createObject for the same
    // library reuses it and its already loaded plugin.
    static std::map<QString, std::unique_ptr<QPluginLoader>> loaders;
    auto &loader = loaders[libraryPath];
    if (!loader)
        loader = std::make_unique<QPluginLoader>(libraryPath);
    return *loader;
}

// Read by whichever thread creates a component.
std::atomic<IHostDialogs *> &hostDialogsSlot()
{
    // Atomic because installHostDialogs and the createObject calls that read the slot may run on
    // different threads; nullptr until something is installed.
    static std::atomic<IHostDialogs *> installed{nullptr};
    return installed;
}

Created failure(const QString &error)
{
    return Created{nullptr, error};
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Read only by describeFailure for a status without a description; an unlisted status gives an
// empty text, and describeFailure then prints the bare code.
QString statusMeaning(HResult hr)
{
    switch (hr) {
    case E_FAIL: return QStringLiteral("unspecified failure");
    case E_NOINTERFACE: return QStringLiteral("the object does not offer that interface");
    case E_INVALIDARG: return QStringLiteral("invalid argument");
    case E_OUTOFMEMORY: return QStringLiteral("out of memory");
    case CLASS_E_CLASSNOTAVAILABLE: return QStringLiteral("the library does not provide the class");
    case REGDB_E_CLASSNOTREG: return QStringLiteral("class not registered");
    case SELFREG_E_CLASS: return QStringLiteral("the class could not be registered");
    case DISP_E_UNKNOWNNAME: return QStringLiteral("unknown name");
    case DISP_E_MEMBERNOTFOUND: return QStringLiteral("member not found");
    case DISP_E_BADPARAMCOUNT: return QStringLiteral("wrong number of arguments");
    case DISP_E_TYPEMISMATCH: return QStringLiteral("type mismatch");
    case DISP_E_OVERFLOW: return QStringLiteral("overflow");
    case DISP_E_EXCEPTION: return QStringLiteral("the object raised an error");
    case E_OBJECT_DEFINED: return QStringLiteral("the object reported an error");
    default: return {};
    }
}

// query returns nullptr both for a null object and for one without IDispatch; the two cases get
// different sentences, and the status is recorded only when the caller passed an ExcepInfo.
IDispatch *dispatchOf(const ObjectPtr &object, ExcepInfo *error)
{
    IDispatch *dispatch = query<IDispatch>(object);
    if (!dispatch && error) {
        error->scode = E_NOINTERFACE;
        error->description = object ? QStringLiteral("The object cannot be reached late bound.")
                                    : QStringLiteral("There is no object to call.");
    }
    return dispatch;
}

HResult nameToId(IDispatch *dispatch, const QString &name, DispId *id, ExcepInfo *error)
{
    // Any failing status from the object, not only DISP_E_UNKNOWNNAME, is reported as a missing
    // member, with the object's own status kept in scode.
    const HResult hr = dispatch->getIdOfName(name, id);
    if (failed(hr) && error) {
        error->scode = hr;
        error->description = QStringLiteral("The object has no member named \"%1\".").arg(name);
    }
    return hr;
}

// Each call holds its own reference: the caller's may go during the call, when
// an event handler releases the object, and the object still runs inside it.
HResult invokeById(ObjectPtr object, DispId id, InvokeKind kind, QVariantList &args, QVariant *result,
                   ExcepInfo *error)
{
    IDispatch *dispatch = dispatchOf(object, error);
    if (!dispatch)
        return E_NOINTERFACE;
    return dispatch->invoke(id, kind, args, result, error);
}

HResult invokeByName(ObjectPtr object, const QString &name, InvokeKind kind, QVariantList &args,
                     QVariant *result, ExcepInfo *error)
{
    IDispatch *dispatch = dispatchOf(object, error);
    if (!dispatch)
        return E_NOINTERFACE;
    // Used only after nameToId has succeeded and written it.
    DispId id = 0;
    const HResult hr = nameToId(dispatch, name, &id, error);
    if (failed(hr))
        return hr;
    return dispatch->invoke(id, kind, args, result, error);
}

} // namespace

Created createObject(const QString &progId)
{
    // The registry file is read anew on every call, so a registration written since the last
    // creation is found.
    ComponentRegistry registry(registryPath());
    QString error;
    if (!registry.load(&error))
        return failure(error);
    const RegistryEntry *entry = registry.find(progId);
    if (!entry)
        return failure(QStringLiteral("The component \"%1\" is not registered in %2.")
                           .arg(progId, native(registry.path())));
    const QUuid clsid = entry->clsid();
    if (clsid.isNull())
        return failure(QStringLiteral("The registration of \"%1\" in %2 has no valid class identifier.")
                           .arg(progId, native(registry.path())));
    const QString libraryPath = registry.libraryOf(*entry);
    if (libraryPath.isEmpty())
        return failure(QStringLiteral("The registration of \"%1\" in %2 names no library file.")
                           .arg(progId, native(registry.path())));
    // Checked before loading so that a missing file gets its own sentence instead of the loader's
    // error text.
    if (!QFileInfo(libraryPath).isFile())
        return failure(QStringLiteral("The library file %1 of \"%2\" is missing.")
                           .arg(native(libraryPath), progId));

    QPluginLoader &loader = loaderFor(libraryPath);
    if (!loader.load())
        return failure(QStringLiteral("The library file %1 of \"%2\" could not be loaded: %3")
                           .arg(native(libraryPath), progId, loader.errorString()));
    // A file that loads but whose root object does not offer the component library interface is
    // refused here.
    auto *library = qobject_cast<IComponentLibrary *>(loader.instance());
    if (!library)
        return failure(QStringLiteral("The library file %1 of \"%2\" is not a component library.")
                           .arg(native(libraryPath), progId));
    // The component's message boxes and dialogs are answered as this program's are.
    library->setHostDialogs(installedHostDialogs());

    ClassFactoryPtr factory;
    // The library decides by class identifier; ComponentLibrary answers CLASS_E_CLASSNOTAVAILABLE
    // for any other. A failure and a success without a factory give the same sentence.
    HResult hr = library->DllGetClassObject(clsid, &factory);
    if (failed(hr) || !factory)
        return failure(QStringLiteral("The library file %1 does not provide the class %2 of \"%3\".")
                           .arg(native(libraryPath), clsid.toString(QUuid::WithBraces).toUpper(), progId));

    ObjectPtr object;
    ExcepInfo excep;
    // excep collects the class's own explanation. When createInstance succeeds yet leaves the
    // object null, the failure is described as E_FAIL.
    hr = factory->createInstance(&object, &excep);
    if (failed(hr) || !object)
        return failure(QStringLiteral("The component \"%1\" could not be created: %2")
                           .arg(progId, describeFailure(failed(hr) ? hr : E_FAIL, excep)));
    return Created{object, {}};
}

void installHostDialogs(IHostDialogs *dialogs)
{
    hostDialogsSlot().store(dialogs);
}

IHostDialogs *installedHostDialogs()
{
    return hostDialogsSlot().load();
}

HResult putProperty(const ObjectPtr &object, DispId id, const QVariant &value, ExcepInfo *error)
{
    // A property put passes the new value as the only argument and asks for no result.
    QVariantList args{value};
    return invokeById(object, id, InvokeKind::PropertyPut, args, nullptr, error);
}

HResult getProperty(const ObjectPtr &object, DispId id, QVariant *value, ExcepInfo *error)
{
    QVariantList args;
    return invokeById(object, id, InvokeKind::PropertyGet, args, value, error);
}

HResult putPropertyByName(const ObjectPtr &object, const QString &name, const QVariant &value,
                          ExcepInfo *error)
{
    QVariantList args{value};
    return invokeByName(object, name, InvokeKind::PropertyPut, args, nullptr, error);
}

HResult getPropertyByName(const ObjectPtr &object, const QString &name, QVariant *value, ExcepInfo *error)
{
    QVariantList args;
    return invokeByName(object, name, InvokeKind::PropertyGet, args, value, error);
}

HResult callMethod(const ObjectPtr &object, const QString &name, QVariantList &args, QVariant *result,
                   ExcepInfo *error)
{
    return invokeByName(object, name, InvokeKind::Method, args, result, error);
}

HResult callMethod(const ObjectPtr &object, DispId id, QVariantList &args, QVariant *result, ExcepInfo *error)
{
    return invokeById(object, id, InvokeKind::Method, args, result, error);
}

QString describeFailure(HResult hr, const ExcepInfo &error)
{
    // The object's description comes first. Otherwise scode, when nonzero, is preferred over the
    // call's return. Example: a return of DISP_E_EXCEPTION with scode E_INVALIDARG and no
    // description gives E_INVALIDARG's code in hexadecimal followed by "(invalid argument)".
    if (!error.description.isEmpty())
        return error.description;
    const HResult status = error.scode != 0 ? error.scode : hr;
    const QString code = hex32(static_cast<quint32>(status));
    const QString meaning = statusMeaning(status);
    if (meaning.isEmpty())
        return QStringLiteral("The call failed with status %1.").arg(code);
    return QStringLiteral("The call failed with status %1 (%2).").arg(code, meaning);
}

} // namespace com
