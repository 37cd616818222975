// libFuzzer's start-up hook: an empty corpus folder given on the command line
// is filled with the seed set first, so that a long run starts from valid
// pictures (`make fuzz`).

#include "FuzzInputs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    for (int i = 1; i < *argc; ++i) {
        const QString argument = QFile::decodeName((*argv)[i]);
        if (argument.startsWith(QLatin1Char('-')) || !QFileInfo(argument).isDir())
            continue;
        QDir corpus(argument);
        if (!corpus.isEmpty())
            continue;
        for (const fuzz::Seed &seed : fuzz::seeds()) {
            QFile file(corpus.filePath(seed.name));
            if (file.open(QIODevice::WriteOnly))
                file.write(seed.bytes);
        }
    }
    return 0;
}
