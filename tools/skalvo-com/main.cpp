// skalvo-com: registers component libraries, lists their type libraries, and
// creates components by name to set a property or call a method.

#include "TypeLibListing.h"

#include "com/Automation.h"
#include "com/ComponentRegistry.h"
#include "com/DialogBridge.h"
#include "com/Variants.h"

#include <Dialogs.h>

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QPluginLoader>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

// These are the process exit codes: 0 on success, 1 when loading, registering or a call fails, and
// 2 for a bad command line.
constexpr int Success = 0;
constexpr int CallFailed = 1;
constexpr int UsageError = 2;

const char *const Usage =
    "usage: skalvo-com register LIBRARY\n"
    "       skalvo-com unregister LIBRARY\n"
    "       skalvo-com typelib LIBRARY\n"
    "       skalvo-com call PROGID METHOD [ARG...]\n"
    "       skalvo-com set PROGID PROPERTY|DISPID VALUE\n"
    "       skalvo-com get PROGID PROPERTY|DISPID\n"
    "Arguments: 123 is an integer, 1.5 a double, true/false a boolean, 0x1F a 32-bit\n"
    "integer, s:TEXT the text TEXT, anything else text.\n"
    "The registry is components.ini beside this program, or $SKALVO_COMPONENT_REGISTRY.\n"
    "Without a display, a window that a call opens is closed at once and named on standard error.\n";

// A newline is added unless the text is empty or already ends in one, so an empty result prints
// nothing at all.
void printOut(const QString &text)
{
    QTextStream out(stdout);
    out << text;
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        out << '\n';
}

// Returning CallFailed lets callers write "return fail(...)" directly.
int fail(const QString &message)
{
    QTextStream(stderr) << "skalvo-com: " << message << '\n';
    return CallFailed;
}

int usage()
{
    std::fputs(Usage, stderr);
    return UsageError;
}

// exports is the loader's root instance cast to the component-library interface; it stays null
// until loadLibrary succeeds.
struct Library {
    std::unique_ptr<QPluginLoader> loader;
    com::IComponentLibrary *exports = nullptr;
};

// Each failure sets error and returns false, possibly leaving loader set but exports null.
bool loadLibrary(const QString &file, Library *library, QString *error)
{
    const QString path = QFileInfo(file).absoluteFilePath();
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("The library file %1 does not exist.").arg(path);
        return false;
    }
    library->loader = std::make_unique<QPluginLoader>(path);
    if (!library->loader->load()) {
        *error = QStringLiteral("The library file %1 could not be loaded: %2")
                     .arg(path, library->loader->errorString());
        return false;
    }
    // qobject_cast yields null when the plugin does not implement com::IComponentLibrary, and also
    // when instance() itself returns null.
    library->exports = qobject_cast<com::IComponentLibrary *>(library->loader->instance());
    if (!library->exports) {
        *error = QStringLiteral("The library file %1 is not a component library.").arg(path);
        return false;
    }
    return true;
}

int registerLibrary(const QString &file, bool unregister)
{
    Library library;
    QString error;
    if (!loadLibrary(file, &library, &error))
        return fail(error);
    // The context carries the registry file and the library's absolute path, and both reappear in
    // the messages below.
    const com::RegistrationContext context{com::registryPath(), QFileInfo(file).absoluteFilePath()};
    const com::HResult hr = unregister ? library.exports->DllUnregisterServer(context)
                                       : library.exports->DllRegisterServer(context);
    if (com::failed(hr))
        return fail(QStringLiteral("%1 of %2 failed: %3")
                        .arg(unregister ? QStringLiteral("Unregistering") : QStringLiteral("Registering"),
                             context.libraryFile, com::describeFailure(hr, {})));
    // Example: registering prints "Registered <absolute library path> in <registry file>";
    // unregistering prints "Unregistered ... from ...".
    printOut(QStringLiteral("%1 %2 %3 %4")
                 .arg(unregister ? QStringLiteral("Unregistered") : QStringLiteral("Registered"),
                      context.libraryFile, unregister ? QStringLiteral("from") : QStringLiteral("in"),
                      context.registryFile));
    return Success;
}

int listLibrary(const QString &file)
{
    // The type library is read from the file's metadata: nothing is loaded or created.
    const QString path = QFileInfo(file).absoluteFilePath();
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("The library file %1 does not exist.").arg(path));
    // A file that is not a plugin gives empty metadata, which is reported below as carrying no
    // type library.
    QPluginLoader loader(path);
    const QString listing = listTypeLibrary(loader.metaData());
    if (listing.isEmpty())
        return fail(QStringLiteral("The library file %1 carries no type library.").arg(path));
    printOut(listing);
    return Success;
}

// On failure, the error is reported, status is set to CallFailed and created.object is returned;
// callers test that pointer and return status.
com::ObjectPtr createOrReport(const QString &progId, int *status)
{
    com::Created created = com::createObject(progId);
    if (!created)
        *status = fail(created.error);
    return created.object;
}

// A member given as a number ("0x6803000F", "-552") is a dispatch identifier.
bool parseDispId(const QString &text, com::DispId *id)
{
    // Anything that parseArgument does not turn into an int, such as a member name or a double,
    // leaves id untouched and sends the caller to by-name access.
    const QVariant value = com::parseArgument(text);
    if (value.metaType().id() != QMetaType::Int)
        return false;
    *id = value.toInt();
    return true;
}

int callMember(const QString &progId, const QString &method, const QStringList &textArgs)
{
    int status = Success;
    const com::ObjectPtr object = createOrReport(progId, &status);
    if (!object)
        return status;
    QVariantList args;
    // Each operand is typed independently by the usage rules; for example, "12" becomes an integer
    // and "s:12" the text 12.
    for (const QString &text : textArgs)
        args.append(com::parseArgument(text));
    QVariant result;
    com::ExcepInfo error;
    const com::HResult hr = com::callMethod(object, method, args, &result, &error);
    if (com::failed(hr))
        return fail(QStringLiteral("%1.%2: %3").arg(progId, method, com::describeFailure(hr, error)));
    printOut(com::formatValue(result));
    return Success;
}

// Shared by get and set: a member that parses as an int is read by dispatch identifier, and any
// other text by name.
com::HResult readMember(const com::ObjectPtr &object, const QString &member, QVariant *value,
                        com::ExcepInfo *error)
{
    com::DispId id = 0;
    return parseDispId(member, &id) ? com::getProperty(object, id, value, error)
                                    : com::getPropertyByName(object, member, value, error);
}

int setMember(const QString &progId, const QString &member, const QString &valueText)
{
    int status = Success;
    const com::ObjectPtr object = createOrReport(progId, &status);
    if (!object)
        return status;
    const QVariant value = com::parseArgument(valueText);
    com::ExcepInfo error;
    com::DispId id = 0;
    // The member is chosen the same way as in readMember, so set and its read-back address the
    // same member.
    const com::HResult hr = parseDispId(member, &id) ? com::putProperty(object, id, value, &error)
                                                     : com::putPropertyByName(object, member, value, &error);
    if (com::failed(hr))
        return fail(QStringLiteral("%1.%2 = %3: %4")
                        .arg(progId, member, valueText, com::describeFailure(hr, error)));
    // Show what the object holds now; a property that cannot be read back prints nothing.
    QVariant now;
    // Read-back failure details go into a separate ExcepInfo and are discarded, so the set still
    // ends with Success.
    com::ExcepInfo ignored;
    if (com::succeeded(readMember(object, member, &now, &ignored)))
        printOut(com::formatValue(now));
    return Success;
}

int getMember(const QString &progId, const QString &member)
{
    int status = Success;
    const com::ObjectPtr object = createOrReport(progId, &status);
    if (!object)
        return status;
    QVariant value;
    com::ExcepInfo error;
    const com::HResult hr = readMember(object, member, &value, &error);
    if (com::failed(hr))
        return fail(QStringLiteral("%1.%2: %3").arg(progId, member, com::describeFailure(hr, error)));
    printOut(com::formatValue(value));
    return Success;
}

// Without a display nobody can answer a window that waits for a person, and
// the call would never return: the components' message boxes and dialogs,
// which come to this program's dialog seam, are named on standard error and
// closed at once.
void answerDialogsUnattended()
{
    // Message boxes are only logged, and the handler returns without waiting for anyone.
    dialogs::setMessageHandler([](const dialogs::Message &message) {
        QTextStream(stderr) << "skalvo-com: no display; closed \"" << message.title << "\": " << message.text
                            << '\n';
    });
    dialogs::setModalHandler([](QDialog &dialog) {
        QTextStream(stderr) << "skalvo-com: no display; closed \"" << dialog.windowTitle() << "\"\n";
        // Modal dialogs are logged and answered Rejected, so the component's wait ends
        // immediately.
        return int(QDialog::Rejected);
    });
}

// Only the offscreen and minimal platforms count as having no display.
bool withoutDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// Only the verbs that create components get a QApplication; register, unregister, typelib and
// unknown verbs run on a QCoreApplication.
bool needsWidgets(const QString &verb)
{
    return verb == QLatin1String("call") || verb == QLatin1String("set") || verb == QLatin1String("get");
}

} // namespace

int main(int argc, char *argv[])
{
    // The verb is read from argv before any application exists, because it decides which
    // application class to build.
    const QString verb = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    std::unique_ptr<QCoreApplication> app;
    if (needsWidgets(verb)) {
        // Controls need a widget application; without a display they live off screen.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
            && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        if (withoutDisplay())
            answerDialogsUnattended();
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // The components' message boxes and dialogs come to this program's dialog seam.
    com::installHostDialogs(&com::hostDialogs());
    // mid(2) drops the program name and the verb, leaving only the verb's operands.
    const QStringList args = QCoreApplication::arguments().mid(2);

    // Each verb needs its exact operand count (call needs at least two); a mismatch, an unknown
    // verb or no verb prints the usage and exits with 2.
    if ((verb == QLatin1String("register") || verb == QLatin1String("unregister")) && args.size() == 1)
        return registerLibrary(args.at(0), verb == QLatin1String("unregister"));
    if (verb == QLatin1String("typelib") && args.size() == 1)
        return listLibrary(args.at(0));
    if (verb == QLatin1String("call") && args.size() >= 2)
        return callMember(args.at(0), args.at(1), args.mid(2));
    if (verb == QLatin1String("set") && args.size() == 3)
        return setMember(args.at(0), args.at(1), args.at(2));
    if (verb == QLatin1String("get") && args.size() == 2)
        return getMember(args.at(0), args.at(1));
    return usage();
}
