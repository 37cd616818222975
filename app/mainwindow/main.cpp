#include "CommandLine.h"
#include "ConvertCommand.h"
#include "FilePath.h"
#include "StartUp.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>

#include <unistd.h>

namespace {

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    return args;
}

// The convert command's paths keep every byte, so that a picture whose name is
// not valid UTF-8 is read under its own name rather than another.
QStringList convertArgumentsOf(int argc, char *argv[])
{
    QStringList args;
    for (int i = 2; i < argc; ++i)
        args.append(filepath::fromNative(QByteArray(argv[i])));
    return args;
}

} // namespace

int main(int argc, char *argv[])
{
    // The convert command needs no display: a core application, no windows.
    if (asksToConvert(argumentsOf(argc, argv))) {
        const QStringList args = convertArgumentsOf(argc, argv);
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        return convert::runConvertCommand(args, out, err, ::isatty(STDERR_FILENO) == 1);
    }
    // --help and --version answer before the application object exists, so
    // they work without any display.
    if (asksOnlyForText(argumentsOf(argc, argv))) {
        std::fputs(readCommandLine(argumentsOf(argc, argv)).message.toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!hasDisplay(argumentsOf(argc, argv))) {
        std::fputs(withoutDisplayText(readCommandLine(argumentsOf(argc, argv))).toLocal8Bit().constData(), stderr);
        return CommandLineFailureStatus;
    }
    QApplication app(argc, argv);
    // The application object has taken out its own options (-platform, ...).
    return runSkalvo(readCommandLine(argumentsOf(argc, argv)));
}
